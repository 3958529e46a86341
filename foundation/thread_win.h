#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>

// Names the calling thread for an attached debugger. Without a debugger nothing happens.
void SetCurrentThreadName(const char* name);

// Worker thread: created suspended, then resumed; subclasses supply Run().
class CThread {
public:
    CThread();
    explicit CThread(const std::string& name);
    // Waits for a running thread without a time limit.
    virtual ~CThread();

    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    virtual void Run() {}
    // False while a thread still runs. A thread whose body has returned is reaped first,
    // so an ended worker can be started again.
    virtual bool Start();
    // Waits up to `milliseconds` for the thread to end (the caller has asked it to stop through
    // its own flag). True when it ended; false when it still runs: it is never terminated and
    // stays this object's thread (Start refuses, the destructor waits for it). Shut-down stops
    // go through StopWithin below.
    virtual bool Stop(DWORD milliseconds);
    // A thread was started and has not ended yet.
    bool ThreadStillRuns() const;

    bool HasThread() const { return m_thread != nullptr; }
    HANDLE ThreadHandle() const { return m_thread; }
    void SetName(const std::string& name) { m_name = name; }
    const std::string& Name() const { return m_name; }

protected:
    static unsigned __stdcall ThreadProc(void* argument);
    void CloseThreadHandle();

    std::string m_name;
    unsigned(__stdcall* m_proc)(void*) = &CThread::ThreadProc;
    void* m_argument = nullptr;
    HANDLE m_thread = nullptr;
};

// The shut-down stop rule, the one way the program stops its threads when it ends: a thread is
// asked to stop through its own flag (the caller's part), then waited for up to a bound. It is
// never terminated: killed inside the heap, the C runtime or a file write it would leave them
// locked or half-written. One still running after its bound is counted as left running; the
// program then saves what it must and ends its process without waiting for it
// (EndProcessIfThreadsLeftRunning), which ends that thread too.
// True when the thread ended (or none runs).
bool StopWithin(CThread& thread, DWORD milliseconds);
// The same for a thread object of the heap: deleted and nulled once its thread ended; one left
// running keeps its object (its thread still uses it) until the process ends.
template <class T>
bool StopAndDeleteWithin(T*& thread, DWORD milliseconds)
{
    if (!thread)
        return true;
    if (!StopWithin(*thread, milliseconds))
        return false;
    delete thread;
    thread = nullptr;
    return true;
}
// Threads that StopWithin left running.
int ThreadsLeftRunning();
// When a thread was left running, ends the process at once with this exit code: its objects'
// destructors would wait for it for ever. Call it last, once files and logs are closed.
void EndProcessIfThreadsLeftRunning(UINT exitCode);

// A thread that owns a hidden window and dispatches its messages through a table.
class CWindowThread : public CThread {
public:
    using Handler = std::function<int(WPARAM, LPARAM)>;

    CWindowThread();
    explicit CWindowThread(const std::string& name);
    ~CWindowThread() override;

    void Run() override;
    // Starts the thread and waits up to `milliseconds` for InitInstance; true when the
    // window thread came up. When InitInstance takes longer, the thread is told to end by
    // itself once it comes out and false is returned.
    bool Start(DWORD milliseconds);
    bool Stop(DWORD milliseconds) override;
    virtual bool PreTranslateMessage(MSG& message);
    virtual bool InitInstance();
    virtual void OnExit(bool normalEnd);
    virtual void PostQuit();
    virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // Fill before Start; the table is not changed while the thread runs. A null object or
    // member gives an entry that answers 0.
    template <class T>
    void AddHandler(int message, T* object, int (T::*member)(WPARAM, LPARAM))
    {
        Entry entry;
        entry.object = object;
        if (object && member)
            entry.call = [object, member](WPARAM w, LPARAM l) { return (object->*member)(w, l); };
        m_handlers[message] = entry;
    }
    void AddHandler(int message, void* object, Handler handler);

    HWND Window() const { return m_window; }
    bool IsRunning() const { return m_running; }

protected:
    // Registers (once) a window class served by WindowProc and creates a hidden top-level
    // window of it on the calling thread.
    bool CreateHiddenWindow(const wchar_t* className);

    struct Entry {
        void* object = nullptr;
        Handler call;
    };

    HWND m_window = nullptr;
    HANDLE m_readyEvent = nullptr;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_abandoned{false}; // Start gave up waiting: end after InitInstance
    std::map<int, Entry> m_handlers;

private:
    using CThread::Start;
};
