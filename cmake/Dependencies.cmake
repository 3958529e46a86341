# Third-party libraries. Windows builds take the static libraries that scripts/deps.sh
# cross-compiled into its cache; the host build takes Debian's -dev packages, plus the UnRAR
# library, picohttpparser, libdeflate and nettle, which the same script builds natively.
# OpenSSL (dep_crypto) is only the host tests' in-process reference: the Windows tests compare
# with the outside `openssl` command instead, so no Windows build of it is needed.
if(WIN32)
  set(_deps_triplet ${LAUNCHER_TRIPLET})
else()
  set(_deps_triplet host)
endif()
if(DEFINED ENV{LAUNCHER_DEPS_CACHE})
  set(_deps_cache $ENV{LAUNCHER_DEPS_CACHE})
else()
  set(_deps_cache $ENV{HOME}/.cache/launcher-deps)
endif()
set(LAUNCHER_DEPS_PREFIX ${_deps_cache}/${_deps_triplet} CACHE PATH "Prefix of the built third-party libraries")
if(NOT EXISTS ${LAUNCHER_DEPS_PREFIX}/lib/libunrar.a OR NOT EXISTS ${LAUNCHER_DEPS_PREFIX}/lib/libdeflate.a
   OR NOT EXISTS ${LAUNCHER_DEPS_PREFIX}/lib/libnettle.a)
  message(FATAL_ERROR "Third-party libraries missing in ${LAUNCHER_DEPS_PREFIX}: run scripts/setup.sh")
endif()

function(_launcher_static_dep name lib)
  add_library(${name} STATIC IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES
    IMPORTED_LOCATION ${LAUNCHER_DEPS_PREFIX}/lib/${lib}
    INTERFACE_INCLUDE_DIRECTORIES ${LAUNCHER_DEPS_PREFIX}/include)
endfunction()

_launcher_static_dep(dep_unrar libunrar.a)
target_compile_definitions(dep_unrar INTERFACE RARDLL SILENT)
_launcher_static_dep(dep_picohttpparser libpicohttpparser.a)
_launcher_static_dep(dep_deflate libdeflate.a)
_launcher_static_dep(dep_nettle libnettle.a)

if(WIN32)
  add_library(dep_zlib STATIC IMPORTED GLOBAL)
  set_target_properties(dep_zlib PROPERTIES IMPORTED_LOCATION /usr/${LAUNCHER_TRIPLET}/lib/libz.a)
  _launcher_static_dep(dep_png libpng16.a)
  set_property(TARGET dep_png PROPERTY INTERFACE_LINK_LIBRARIES dep_zlib)
  _launcher_static_dep(dep_tinyxml2 libtinyxml2.a)
  set_property(TARGET dep_unrar PROPERTY INTERFACE_LINK_LIBRARIES suspend_state_forwarder wbemuuid ole32 oleaut32 shell32 advapi32)
  target_compile_definitions(dep_unrar INTERFACE _UNICODE UNICODE)
else()
  find_package(ZLIB REQUIRED)
  find_package(OpenSSL REQUIRED)
  find_package(PNG REQUIRED)
  find_package(Threads REQUIRED)
  find_library(_tinyxml2 tinyxml2 REQUIRED)
  add_library(dep_zlib INTERFACE)
  target_link_libraries(dep_zlib INTERFACE ZLIB::ZLIB)
  add_library(dep_crypto INTERFACE)
  target_link_libraries(dep_crypto INTERFACE OpenSSL::Crypto)
  add_library(dep_png INTERFACE)
  target_link_libraries(dep_png INTERFACE PNG::PNG)
  add_library(dep_tinyxml2 INTERFACE)
  target_link_libraries(dep_tinyxml2 INTERFACE ${_tinyxml2})
  set_property(TARGET dep_unrar PROPERTY INTERFACE_LINK_LIBRARIES Threads::Threads)
  target_compile_definitions(dep_unrar INTERFACE _FILE_OFFSET_BITS=64 _LARGEFILE_SOURCE)
endif()
