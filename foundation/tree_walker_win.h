// The one walk over a folder tree for every recursive operation (count, grant rights, delete),
// built so that nobody who can change the tree meanwhile can redirect it:
// - the root is opened once and held without delete sharing for the whole operation (so it
//   cannot be renamed or replaced), and so is every folder while its entries are handled;
// - each entry is opened without following links, and its final path must be exactly the path
//   below the root's final path that the listing named, or the whole walk stops as refused;
// - the operation is done on the opened handle (security set on it, delete disposition on it);
// - a link (junction, symbolic link) is never entered; a delete removes the link itself.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

// The moments an attack test changes the file system at: "entry" with an entry's path just
// before the walker opens it, "after-check" with a folder the assistant has checked. Does
// nothing in the product (tree_walker_pause_win.cpp); the assistant's test build links its own
// definition ahead of the library's, so the pause exists only there.
void PauseForTest(const wchar_t* moment, const std::wstring& path);

enum class WalkResult {
    Done, // every entry handled
    Incomplete, // some entries could not be handled (in use, no access, kept, a link left)
    Cancelled, // the cancel test said stop
    Refused, // an entry or the root was not what the listing or the caller named
};

// The rights a walk asks for on its root. A walk of the user's asks only for what it does, so
// that a folder the user may list and delete, but does not own, can still be counted and
// removed; the elevated assistant's walks also set access rights.
enum class WalkAccess {
    List, // counting
    ListAndDelete, // counting, deleting
    Strict, // the assistant: listing, deleting and setting the access rights
};

// The access mask a walk of that kind asks for on its root (DELETE is dropped again when
// another process holds the folder without delete sharing).
DWORD WalkRootAccess(WalkAccess access);

struct WalkOptions {
    std::function<bool()> cancelled;
    // After each entry that was handled (delete: each file, link and folder; rights: each file).
    std::function<void()> progress;
    // Delete: files of this name (case as the file system compares) stay, at any depth.
    std::wstring keepFileName;
};

class CTreeWalker {
public:
    CTreeWalker() = default;
    ~CTreeWalker();
    CTreeWalker(const CTreeWalker&) = delete;
    CTreeWalker& operator=(const CTreeWalker&) = delete;

    // Opens and holds the folder and its parent. False when the folder is missing, is a link,
    // or its final path is not its parent's final path and its own name (a link on the way was
    // swapped in); Refused() then tells which.
    bool Open(const std::wstring& folder, WalkAccess access = WalkAccess::Strict);
    bool IsOpen() const { return m_root != INVALID_HANDLE_VALUE; }
    bool Refused() const { return m_refused; }
    // The root's final path without the "\\?\" prefix ("C:\Games\X").
    std::wstring RootPath() const;
    HANDLE RootHandle() const { return m_root; }

    // Entries below the root: files, folders and links (a link counts once, is not entered).
    WalkResult Count(uint64_t& count, const WalkOptions& options = WalkOptions());
    // Sets the DACL of the descriptor on the root and every folder and file below; links and
    // files with more than one name are left alone.
    WalkResult GrantRights(PSECURITY_DESCRIPTOR descriptor, const WalkOptions& options);
    bool GrantRootRights(PSECURITY_DESCRIPTOR descriptor);
    // Deletes everything below the root (links as links).
    WalkResult DeleteContents(const WalkOptions& options);
    // Deletes the root's file of that name (a plain name); true when it is gone. With
    // `belongs`, the file is deleted only when it says yes for the opened file (read access).
    bool DeleteRootFile(const std::wstring& name,
                        const std::function<bool(HANDLE)>& belongs = nullptr);
    // Nothing is left below the root.
    bool IsRootEmpty();
    // Deletes the root itself (it must be empty) and closes the walker.
    bool DeleteRoot();
    // Reads a file of the root (a plain name) of at most maxBytes; false when missing or larger.
    bool ReadRootFile(const std::wstring& name, size_t maxBytes, std::string& bytes);
    // The root holds a file of that name (a plain name; a link does not count).
    bool HasRootFile(const std::wstring& name);
    // Gives the held root a new name in the same parent (a plain name); fails when the name is
    // taken. The walker stays open on the renamed folder.
    bool RenameRoot(const std::wstring& newName);
    // The final path of the folder the root lies in, without the "\\?\" prefix.
    std::wstring ParentPath() const;
    void Close();

private:
    enum class Action { Count, Rights, Delete };
    WalkResult WalkFolder(HANDLE folder, const std::wstring& folderPath, Action action,
                          const WalkOptions& options, int depth);
    WalkResult HandleEntry(const std::wstring& path, const std::wstring& name,
                           DWORD listedAttributes, Action action, const WalkOptions& options,
                           int depth);

    HANDLE m_parent = INVALID_HANDLE_VALUE;
    HANDLE m_root = INVALID_HANDLE_VALUE;
    std::wstring m_rootPath; // final, with the "\\?\" prefix
    std::wstring m_parentPath; // final, with the "\\?\" prefix
    bool m_refused = false;
    uint64_t m_count = 0;
    PSECURITY_DESCRIPTOR m_descriptor = nullptr;
};

// Same path by the file system's case rule (ordinal, ignoring case).
bool SamePathText(const std::wstring& a, const std::wstring& b);
// The final path of an open handle with the "\\?\" prefix; empty when it cannot be read.
std::wstring HandleFinalPath(HANDLE handle);
