#pragma once
// The download tasks a running game client hands to a launcher started with "/download": the
// task text on the client pipe, the pending list, and the answers.
#include <cstdint>
#include <list>
#include <set>
#include <string>
#include <vector>

// One download task of the game client.
struct ClientTask {
    int id = 0;
    std::set<std::u16string> packs;
};

// Task texts are at most this many bytes (the receive buffer of 2048 bytes keeps room for the
// terminating NUL); odd counts would split a UTF-16 unit.
constexpr intptr_t kMaxClientTaskBytes = 2046;

enum ClientTaskStateValue {
    ctsNotRead = 1, // the task text was not read (refused or the pipe failed); the task is dropped
    ctsLauncherEnds = 2,
    ctsDone = 3, // the task is done or there was nothing to do
};

// Pack names of a task text: each piece before a "|" (an empty one included), then the rest
// after the last "|" when it is not empty.
std::vector<std::u16string> SplitTaskText(const std::u16string& text);

// UTF-16LE bytes as text, up to the first NUL.
std::u16string TaskTextFromBytes(const uint8_t* bytes, size_t count);

// What the task handling needs from the controller and the client link.
class ClientTaskPort {
public:
    virtual ~ClientTaskPort() = default;
    // Exactly `count` bytes of the client pipe.
    virtual bool ReadPipe(uint8_t* buffer, uint32_t count) = 0;
    // Reads and drops the text of a refused task: up to `count` bytes, as far as they wait on
    // the pipe (the text of a later task stays).
    virtual void DrainPipe(uint32_t count) = 0;
    virtual void PostTaskState(int id, int state) = 0;
    // Posts "look at the pending tasks" (task 0, no bytes) to the launcher itself.
    virtual void PostLookAtTasks() = 0;
    // True when the pack is already listed in addpkg.dat.
    virtual bool IsPackListed(const std::u16string& name) = 0;
    // Adds the pack to addpkg.dat.
    virtual void ListPack(const std::u16string& name) = 0;
    // The build's packs of type "add": the only names a task may ask for.
    virtual const std::set<std::u16string>& AddPacks() = 0;
    virtual void StartCheck() = 0;
    virtual void ShowWaitingPage() = 0;
    virtual void Finish() = 0;
    virtual void Log(const std::string& line) = 0;
};

// The controller's pending tasks, oldest first, and whether it waits for one.
struct ClientTaskState {
    std::list<ClientTask>& tasks;
    bool& waitingForTask;
};

// Longest pack name an addpkg.dat record holds.
constexpr size_t kMaxTaskPackName = 63;

// A task message (task id, byte count) from the client, or (0, 0) from the launcher itself
// (ownLook: the launcher recorded posting it). A message without text looks at the pending
// tasks: the first is checked when the launcher waits for one, and with none left the launcher
// ends. While a check runs, the client's look ends the launcher too; the launcher's own look,
// posted before that check started, is stale and left alone.
void HandleClientTask(ClientTaskState& state, ClientTaskPort& port, int id, intptr_t byteCount,
                      bool ownLook = false);

// The first task's packs are installed: list them, answer the client, wait for the next task.
bool CompleteClientTask(ClientTaskState& state, ClientTaskPort& port);

// Names of the packs of type "add" in a build description (update.xml text).
std::set<std::u16string> ReadAddPackNames(const std::string& updateXml);
