/*
 * Adds elapsed seconds to a field of the installed profile through scoped timers and records image
 * names; without a profile both do nothing.
 */
#include "ui/images/skin_load_profile.h"

#include <chrono>

namespace {

SkinLoadProfile* g_profile = nullptr;

long long Now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

void SetSkinLoadProfile(SkinLoadProfile* profile)
{
    g_profile = profile;
}

void NoteSkinLoadImage(const std::string& name)
{
    if (g_profile != nullptr)
        g_profile->images.push_back(name);
}

// Keeps the profile seen here, so the time goes to it even if another is installed before
// destruction.
SkinLoadStage::SkinLoadStage(double SkinLoadProfile::*stage) : m_stage(stage), m_profile(g_profile)
{
    if (m_profile != nullptr)
        m_start = Now();
}

SkinLoadStage::~SkinLoadStage()
{
    if (m_profile != nullptr)
        m_profile->*m_stage += static_cast<double>(Now() - m_start) / 1e9;
}
