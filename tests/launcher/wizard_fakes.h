/*
 * Lets the wizard's pages run in a test without a window. A WizardFixture owns the state, the
 * controls and the actions, and builds a CWizardPages over them for each click, so what must last
 * from one click to the next lives in the fixture. A test sets up controls and state, clicks, then
 * reads the records, the list of calls and the log. A control that was never added acts as one the
 * skin lacks: setters pass over it and queries answer with false, an empty text, 0 or -1.
 */
#pragma once

// Fake wizard window and controller for the page tests: controls are plain records, every
// controller step called is written to a list.
#include <map>
#include <string>
#include <vector>

#include "foundation/utf_text.h"
#include "launcher/pages/wizard_pages.h"

// One record serves all kinds of control; checkBox and edit mark the kind, and the other fields
// are simply unused where they do not apply.
struct FakeControl {
    bool checkBox = false;
    bool checked = false;
    bool selected = false;
    bool visible = true;
    bool enabled = true;
    bool edit = false;
    std::u16string text;
    // -1 means that no progress was set yet, since 0 is a percentage a page may well set.
    int32_t progress = -1;
    int32_t maxChars = 0;
    std::vector<std::u16string> lines; // list views
    // A history of FillList calls: ClearList empties lines but leaves this, so a test can still
    // see a fill that was cleared later.
    std::vector<std::pair<std::string, int32_t>> fills; // (text, width)
};

class FakeControls : public IWizardControls {
public:
    // Adds controls; check boxes by their own call.
    void Add(std::initializer_list<int32_t> ids)
    {
        // Indexing the map creates a missing record with its defaults and leaves an existing one
        // as it is, so adding an id twice does no harm.
        for (int32_t id : ids)
            controls[id];
    }
    void AddCheckBox(int32_t id, bool checked = false)
    {
        controls[id].checkBox = true;
        controls[id].checked = checked;
    }
    // Every id of the skins, as a skin that has them all.
    void AddAll()
    {
        for (int32_t id = 12345; id <= 12442; ++id)
            controls[id];
        // Without this flag SetChecked and Toggle do nothing and IsChecked answers false, so a
        // check box missing from this list would look permanently off.
        for (int32_t id : {12355, 12356, 12357, 12358, 12359, 12360, 12389, 12390, 12391, 12397,
                           12401, 12402, 12403})
            controls[id].checkBox = true;
        controls[12422].edit = true;
    }
    // For the tests: at() throws std::out_of_range for an id that was never added, where the map's
    // own [] would quietly create it.
    FakeControl& operator[](int32_t id) { return controls.at(id); }
    // Returns null for a missing id. The pointer stays good while other controls are added,
    // because std::map does not move its elements.
    FakeControl* Find(int32_t id)
    {
        auto it = controls.find(id);
        return it == controls.end() ? nullptr : &it->second;
    }

    bool Exists(int32_t id) override { return Find(id) != nullptr; }
    bool IsCheckBox(int32_t id) override { return Find(id) && Find(id)->checkBox; }
    // A record that is not a check box answers false even if a test set its checked field by hand.
    bool IsChecked(int32_t id) override { return IsCheckBox(id) && Find(id)->checked; }
    void SetChecked(int32_t id, bool checked) override
    {
        if (IsCheckBox(id))
            Find(id)->checked = checked;
    }
    // Returns the new state, so false can mean either "now unchecked" or "not a check box".
    bool Toggle(int32_t id) override
    {
        if (!IsCheckBox(id))
            return false;
        Find(id)->checked = !Find(id)->checked;
        return Find(id)->checked;
    }
    bool IsSelected(int32_t id) override { return Find(id) && Find(id)->selected; }
    bool IsVisible(int32_t id) override { return Find(id) && Find(id)->visible; }
    void SetVisible(int32_t id, bool visible) override
    {
        if (Find(id))
            Find(id)->visible = visible;
    }
    void SetEnabled(int32_t id, bool enabled) override
    {
        if (Find(id))
            Find(id)->enabled = enabled;
    }
    bool IsEnabled(int32_t id) override { return Find(id) && Find(id)->enabled; }
    void SetText(int32_t id, const std::u16string& text) override
    {
        if (Find(id))
            Find(id)->text = text;
    }
    std::u16string GetText(int32_t id) override { return Find(id) ? Find(id)->text : u""; }
    bool IsEdit(int32_t id) override { return Find(id) && Find(id)->edit; }
    // Unlike the other setters this does not ask whether the control exists; focus shows the last
    // id requested.
    void SetFocus(int32_t id) override { focus = id; }
    void SetProgress(int32_t id, int32_t percent) override
    {
        if (Find(id))
            Find(id)->progress = percent;
    }
    // All combo boxes share the one comboSelection; the id only decides whether there is a control
    // to answer for.
    int32_t ComboSelection(int32_t id) override { return Find(id) ? comboSelection : -1; }
    void ClearList(int32_t id) override
    {
        if (Find(id))
            Find(id)->lines.clear();
    }
    // Adds to the list without clearing it, so a page that refills must call ClearList first. The
    // whole UTF-8 text becomes one entry of lines, line breaks included; the width is only
    // recorded, and the last argument is ignored.
    void FillList(int32_t id, const std::string& text, int32_t width, bool) override
    {
        if (Find(id)) {
            Find(id)->fills.push_back({text, width});
            Find(id)->lines.push_back(Utf8ToUtf16(text));
        }
    }
    void AppendListLine(int32_t id, const std::u16string& line) override
    {
        if (Find(id))
            Find(id)->lines.push_back(line);
    }
    int32_t ListMaxChars(int32_t id) override { return Find(id) ? Find(id)->maxChars : 0; }
    // Reports success each time and keeps the order of the steps, with their size variants, for
    // the test to compare.
    bool ShowStep(int32_t step, int32_t sizeVariant) override
    {
        steps.push_back({step, sizeVariant});
        return true;
    }
    int32_t StepNumberCount() override { return stepCount; }
    void SetStepNumber(int32_t step, int32_t number) override { stepNumbers[step] = number; }

    std::map<int32_t, FakeControl> controls;
    std::vector<std::pair<int32_t, int32_t>> steps;
    std::map<int32_t, int32_t> stepNumbers;
    int32_t stepCount = 11;
    int32_t focus = -1;
    int32_t comboSelection = -1;
};

// Steps are recorded as their name, then a space and the argument if there is one, so a test can
// compare a whole sequence as strings. Nothing is carried out: a test that needs the effect of a
// step sets it up itself. Queries such as LangString or InstallFolder leave no entry in calls.
class FakeActions : public IPageActions {
public:
    void Finish() override { calls.push_back("Finish"); }
    void StartWork() override { calls.push_back("StartWork"); }
    void OnKBInstalled() override { calls.push_back("OnKBInstalled"); }
    void CancelAssistant() override { calls.push_back("CancelAssistant"); }
    void OnInstallConfirmed() override { calls.push_back("OnInstallConfirmed"); }
    void StartUninstall() override { calls.push_back("StartUninstall"); }
    void RestartLauncher(const std::u16string& program) override
    {
        calls.push_back("RestartLauncher " + Utf16ToUtf8(program));
    }
    void RunClient() override { calls.push_back("RunClient"); }
    void ChangeInstallFolder() override { calls.push_back("ChangeInstallFolder"); }
    void OnLanguageSelected(int32_t index, bool quiet) override
    {
        // Index 1 chosen quietly is recorded as "OnLanguageSelected 1 quiet".
        calls.push_back("OnLanguageSelected " + std::to_string(index) + (quiet ? " quiet" : ""));
    }
    void RetryFailedStep() override { calls.push_back("RetryFailedStep"); }
    void OnCustomAddress(const std::string& address) override
    {
        calls.push_back("OnCustomAddress " + address);
    }
    void DropCustomUrl() override { calls.push_back("DropCustomUrl"); }
    void UpdateAssistantProgress(int32_t percent) override
    {
        calls.push_back("UpdateAssistantProgress " + std::to_string(percent));
    }
    std::u16string LangString(int32_t number) override
    {
        auto it = strings.find(number);
        // A number without an entry in strings gives "S" and the number, such as "S42", so a test
        // can see which string a page asked for without filling the map.
        return it != strings.end() ? it->second : u"S" + Utf8ToUtf16(std::to_string(number));
    }
    int32_t LanguageCount() override { return languageCount; }
    std::u16string LanguageCode() override { return languageCode; }
    std::string SelectedUrl() override { return selectedUrl; }
    std::u16string InstallFolder() override { return installFolder; }
    std::u16string TermsText() override { return termsText; }
    void OpenUrl(const std::u16string& url) override
    {
        calls.push_back("OpenUrl " + Utf16ToUtf8(url));
    }
    void SetCurrentFolder(const std::u16string& folder) override
    {
        calls.push_back("SetCurrentFolder " + Utf16ToUtf8(folder));
    }
    void BringWindowToFront() override { calls.push_back("BringWindowToFront"); }
    void Log(const std::string& text, bool newline) override
    {
        // Pieces are joined until newline is set: "a" without it and "b" with it give "ab" and a
        // line end.
        log += text;
        if (newline)
            log += "\n";
    }

    std::vector<std::string> calls;
    std::string log;
    std::map<int32_t, std::u16string> strings;
    int32_t languageCount = 2;
    std::u16string languageCode = u"en";
    std::string selectedUrl = "https://game.example";
    std::u16string installFolder = u"C:\\Games\\Kel";
    std::u16string termsText = u"<p>Terms</p>";
};

// The controller's members, for the pages' references.
struct FakeState {
    int page = -1;
    int savedPage = -1;
    int pageSet = 0;
    RunMode runMode = rmInstall;
    bool singlePageMode = false;
    bool skipIconsPage = false;
    bool guest = false;
    bool iconDesktop = true;
    bool iconStartMenu = true;
    bool iconPrograms = true;
    int extPageIndex = 0;
    int extPageCount = 0;
    int firstExtPage = 0;
    std::vector<ExtAppChoice> extApps;
    int progressKind = 0;
    int progressStepNumber = 0;
    int lastStepNumber = 0;
    int messageState = 0;
    bool newLauncherReady = false;
    int assistantCommand = 0;
    bool dialogShown = false;
    int savedMessageState = 0;
    ControlTextMap controlTexts;

    // The values are listed by position, in the order of the members above. Many neighbours have
    // the same type, so two swapped entries would compile and tie a page to the wrong member. This
    // object must outlive whatever uses the result.
    WizardState Refs()
    {
        return WizardState{page,
                           savedPage,
                           pageSet,
                           runMode,
                           singlePageMode,
                           skipIconsPage,
                           guest,
                           iconDesktop,
                           iconStartMenu,
                           iconPrograms,
                           extPageIndex,
                           extPageCount,
                           firstExtPage,
                           extApps,
                           progressKind,
                           progressStepNumber,
                           lastStepNumber,
                           messageState,
                           newLauncherReady,
                           assistantCommand,
                           dialogShown,
                           savedMessageState,
                           controlTexts};
    }

    void SetExtApps(int count)
    {
        // A second call replaces the list instead of adding to it; extPageIndex and firstExtPage
        // are left for the test to set.
        extApps.clear();
        for (int i = 0; i < count; ++i) {
            ExtAppChoice app;
            app.name = u"App" + Utf8ToUtf16(std::to_string(i));
            app.help = u"Help" + Utf8ToUtf16(std::to_string(i));
            extApps.push_back(app);
        }
        // Rounds up to pages of three: 4 apps give (4 + 2) / 3 = 2 pages, 3 give 1 and none gives
        // 0.
        extPageCount = (count + 2) / 3;
    }
};

// One wizard over fakes.
struct WizardFixture {
    FakeState state;
    FakeControls controls;
    FakeActions actions;
    // The pages work on this fixture's members, so the returned object must not outlive the
    // fixture.
    CWizardPages Pages() { return CWizardPages(state.Refs(), controls, actions); }
    void Click(int32_t id) { Pages().OnBtnClicked(id); }
};
