#pragma once

#include <string>
#include <vector>

// Where the time of building a skin goes, for the skin-load benchmark: while a profile is
// installed, the image stages add the seconds they take to it and the image files looked up
// are listed. Nothing is counted (and nothing read from the clock) without one. UI thread only.
struct SkinLoadProfile {
    double unpack = 0; // image files taken out of the theme archive
    double decode = 0; // PNG (or other picture) into a premultiplied skin bitmap
    double slice = 0; // textures cut into pieces
    double region = 0; // window and hit regions from alpha
    double fonts = 0; // the controls' fonts
    double windows = 0; // the control windows
    double firstPage = 0; // the first page shown and drawn
    std::vector<std::string> images; // image names looked up in the theme, in order (repeats too)
};

// Installs profile (null: none).
void SetSkinLoadProfile(SkinLoadProfile* profile);
// Lists an image name looked up in the theme on the installed profile, if any.
void NoteSkinLoadImage(const std::string& name);

// Adds the time from its construction to its destruction to one stage of the installed profile.
class SkinLoadStage {
public:
    explicit SkinLoadStage(double SkinLoadProfile::*stage);
    ~SkinLoadStage();
    SkinLoadStage(const SkinLoadStage&) = delete;
    SkinLoadStage& operator=(const SkinLoadStage&) = delete;

private:
    double SkinLoadProfile::*m_stage;
    SkinLoadProfile* m_profile;
    long long m_start = 0;
};
