/*
 * Turns task messages into a queue of pack sets and has one task checked at a time. A text is read
 * from the pipe, split, compared with the build's own pack names and queued. StartCheck is called
 * only while waitingForTask is set, and the flag is cleared just before. CompleteClientTask
 * removes the front task, sets the flag again and posts a look, which returns to HandleClientTask
 * without bytes and starts the next task or finishes.
 */
#include "launcher/client/client_tasks.h"

#include <tinyxml2.h>

#include "foundation/utf_text.h"
#include "launcher/messages/message_rules.h"

std::vector<std::u16string> SplitTaskText(const std::u16string& text)
{
    std::vector<std::u16string> names;
    size_t start = 0;
    // For "a||b|" this pushes "a", "" and "b"; start then equals the length, so the last bar adds
    // no empty name.
    for (size_t bar = text.find(u'|'); bar != std::u16string::npos; bar = text.find(u'|', start)) {
        names.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
    if (start < text.size())
        names.push_back(text.substr(start));
    return names;
}

std::u16string TaskTextFromBytes(const uint8_t* bytes, size_t count)
{
    std::u16string text;
    // The low byte comes first: 0x41 0x00 gives "A". An odd last byte has no partner and is
    // ignored.
    for (size_t i = 0; i + 1 < count; i += 2) {
        char16_t c = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
        if (c == 0)
            break;
        text += c;
    }
    return text;
}

namespace {

void RefuseTask(ClientTaskPort& port, int id, const std::string& why)
{
    port.Log("New task refused: " + why);
    port.PostTaskState(id, ctsNotRead);
}

} // namespace

void HandleClientTask(ClientTaskState& state, ClientTaskPort& port, int id, intptr_t byteCount,
                      bool ownLook)
{
    if (byteCount <= 0) {
        // The task being started stays at the front of the list until CompleteClientTask removes
        // it.
        if (!state.tasks.empty() && state.waitingForTask) {
            state.waitingForTask = false;
            port.StartCheck();
        } else if (state.tasks.empty() || !ownLook) {
            port.Finish();
        }
        return;
    }
    if (!IsAcceptableTaskByteCount(byteCount)) {
        // The refused text has to leave the pipe, or the next task's read would begin with it.
        port.DrainPipe(static_cast<uint32_t>(byteCount < 0 ? 0 : byteCount));
        RefuseTask(port, id, "byte count " + std::to_string(static_cast<long long>(byteCount)));
        return;
    }
    uint8_t buffer[kMaxClientTaskBytes + 2] = {};
    if (!port.ReadPipe(buffer, static_cast<uint32_t>(byteCount))) {
        RefuseTask(port, id, "the task text could not be read");
        return;
    }
    std::u16string text = TaskTextFromBytes(buffer, static_cast<size_t>(byteCount));
    std::string textUtf8 = Utf16ToUtf8(text);
    std::set<std::u16string> packs;
    const std::set<std::u16string>& known = port.AddPacks();
    for (const std::u16string& name : SplitTaskText(text)) {
        // Two bars in a row leave an empty name between them: nothing to fetch for it.
        if (name.empty())
            continue;
        // One bad name refuses the whole task, even when earlier names passed; nothing has been
        // queued yet.
        if (name.size() > kMaxTaskPackName || !known.count(name)) {
            RefuseTask(port, id,
                       textUtf8 + " (not an optional pack of this build: \"" + Utf16ToUtf8(name) +
                           "\")");
            return;
        }
        if (!port.IsPackListed(name))
            packs.insert(name);
    }
    // No check will run for this task, so no CompleteClientTask will follow to move the queue on.
    // This branch does it: it starts a task that is waiting, or posts a look when the list is
    // empty.
    if (packs.empty()) {
        port.Log("New task received: " + textUtf8 + ", (already loaded, skip)");
        port.PostTaskState(id, ctsDone);
        if (!state.tasks.empty() && state.waitingForTask) {
            state.waitingForTask = false;
            port.StartCheck();
        } else if (state.tasks.empty()) {
            port.PostLookAtTasks();
        }
        return;
    }
    ClientTask task;
    task.id = id;
    task.packs = packs;
    state.tasks.push_back(task);
    port.Log("New task received: " + textUtf8);
    // While another check runs the task only queues; the look posted at the end of that check
    // picks it up.
    if (state.waitingForTask) {
        state.waitingForTask = false;
        port.StartCheck();
    }
}

bool CompleteClientTask(ClientTaskState& state, ClientTaskPort& port)
{
    if (!state.tasks.empty()) {
        const ClientTask& task = state.tasks.front();
        // The packs are listed before the client hears ctsDone, and the reference to the task is
        // last used before pop_front destroys it.
        for (const std::u16string& pack : task.packs)
            port.ListPack(pack);
        port.PostTaskState(task.id, ctsDone);
        state.tasks.pop_front();
    }
    port.ShowWaitingPage();
    state.waitingForTask = true;
    port.PostLookAtTasks();
    return true;
}

// Text that does not parse gives an empty set, and HandleClientTask then refuses each task that
// names a pack. Only PACK elements directly below the root are read.
std::set<std::u16string> ReadAddPackNames(const std::string& updateXml)
{
    std::set<std::u16string> names;
    tinyxml2::XMLDocument document;
    if (document.Parse(updateXml.data(), updateXml.size()) != tinyxml2::XML_SUCCESS)
        return names;
    const tinyxml2::XMLElement* root = document.RootElement();
    for (const tinyxml2::XMLElement* pack = root ? root->FirstChildElement("PACK") : nullptr; pack;
         pack = pack->NextSiblingElement("PACK")) {
        const char* type = pack->Attribute("type");
        const char* file = pack->Attribute("file");
        if (type && file && std::string(type) == "add" && *file)
            names.insert(Utf8ToUtf16(file));
    }
    return names;
}
