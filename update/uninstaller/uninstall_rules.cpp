/*
 * Works out, from the arguments alone, the percentage to show, whether to post it, and which tail
 * of a shortcut name is its suffix.
 */
#include "update/uninstaller/uninstall_rules.h"

int32_t UninstallPercent(int64_t deleted, int64_t total)
{
    if (total <= 0)
        return 0;
    // 50 of 200 gives 25, then 24 + 1 = 25; all 200 give 99 + 1 = 100, which the cap below turns
    // into 99.
    int64_t p = (deleted * 100 / total) * 99 / 100 + 1;
    if (p < 1)
        p = 1;
    if (p > 99)
        p = 99;
    return int32_t(p);
}

bool ShouldPostProgress(uint32_t now, uint32_t lastTick, int32_t percent)
{
    if (percent == 0 || percent == 100 || lastTick == 0)
        return true;
    // The unsigned difference stays right when the tick count wraps: 10 after 0xFFFFFFF0 is 26 ms.
    return uint32_t(now - lastTick) > 55;
}

std::u16string ShortcutNameSuffix(const std::u16string& shortcutName,
                                  const std::u16string& productName)
{
    std::u16string rest = shortcutName;
    if (!productName.empty() && rest.compare(0, productName.size(), productName) == 0)
        return rest.substr(productName.size());
    // Without the product name: take a trailing " (n)" and a " Portable" before it.
    std::u16string suffix;
    if (rest.size() >= 4 && rest.back() == u')') {
        const size_t open = rest.rfind(u" (");
        // At least one character must stand between the brackets, so "App ()" has no number.
        bool digits = open != std::u16string::npos && open + 3 < rest.size();
        for (size_t i = open + 2; digits && i + 1 < rest.size(); ++i)
            digits = rest[i] >= u'0' && rest[i] <= u'9';
        if (digits) {
            suffix = rest.substr(open);
            rest.erase(open);
        }
    }
    static const std::u16string kPortable = u" Portable";
    if (rest.size() >= kPortable.size() &&
        rest.compare(rest.size() - kPortable.size(), kPortable.size(), kPortable) == 0)
        suffix = kPortable + suffix;
    return suffix;
}
