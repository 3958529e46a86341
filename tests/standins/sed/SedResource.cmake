# launcher_pack_sed(TARGET rc-source): packs the sed stand-in into <binary dir>/sed_res/sed.rar
# (a RAR 4 archive with the one entry "sed.exe") for a program's resource script, which holds
#   131 SED "sed.rar"
include(${CMAKE_SOURCE_DIR}/tools/Rar4Store.cmake)
function(launcher_pack_sed target rc_source)
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/sed_res)
  launcher_rar4_store(OUTPUT ${out_dir}/sed.rar
    ROOT $<TARGET_FILE_DIR:sed_standin> PATHS sed.exe DEPENDS sed_standin)
  target_include_directories(${target} PRIVATE ${out_dir})
  set_property(SOURCE ${rc_source} APPEND PROPERTY OBJECT_DEPENDS ${out_dir}/sed.rar)
endfunction()
