#pragma once
// Decides each frame whether the home-button menu opens, runs it while it is open (the engine's
// render-safe block loops on CanHBMActivate and TickHBM; the game does not tick meanwhile), and
// draws the ban icon, which tells the player that Home does nothing right now. Main thread only.
#include "Platform/Console/Types.h"
#include "Tools/Engine/Wii/WiiHBM.h"

struct TPLPalette;

enum HBMBanIcon_State
{
    HBMBanIcon_AlphaInIcon = 0,
    HBMBanIcon_PauseIcon = 1,
    HBMBanIcon_AlphaOutIcon = 2,
};

class WiiHBMManager
{
public:
    static WiiHBMManager Instance;

    WiiHBMManager();

    /// Once, after the sound system runs: loads and binds the ban icon and the menu's files on
    /// the heap "HBM", allows the ban icon and takes now as the wrist-strap time. The icon's times
    /// count video retraces (frames), never wall time.
    void Initialize();
    /// Writes `Game\AllowHBM`.
    void SetIsHBMAllowed(int allowed);
    /// True while the menu is open (initialising it on its first pass); false otherwise, after
    /// handling a Home press: it opens the menu from the next pass, or starts the ban icon.
    bool CanHBMActivate();
    /// One menu frame; false once the menu has closed, with the swap interval restored.
    bool TickHBM(float deltaSeconds);
    bool IsHBMActive() const { return m_HBM.IsActive(); }
    bool IsBanIconActive() const { return m_BanIconActive != 0; }
    /// Every frame, from the renderer: fades the ban icon in, holds it and fades it out, drawing it.
    void TickBanIcon();
    void DrawBanIcon(unsigned char alpha);

    WiiHBM& GetHBM() { return m_HBM; }
    unsigned char GetBanIconAlpha() const { return m_BanIconAlpha; }
    HBMBanIcon_State GetBanIconState() const { return m_BanIconState; }
    /// Test control: back to the state after construction (the menu's files stay loaded).
    void TestReset();
    /// Test control: TestReset, then frees the menu's files and the ban icon so Initialize loads them again.
    void TestRelease();
    /// `wristStrapDisplayTime`: a retrace count (VIGetRetraceCount).
    void TestSetAllowBanIcon(bool allow, unsigned long wristStrapDisplayTime);

private:
    WiiHBM m_HBM;
    TPLPalette* m_BanIconTpl;
    int m_BanIconActive;
    int m_AllowBanIcon;
    HBMBanIcon_State m_BanIconState;
    u8 m_BanIconAlpha;
    int m_SavedSwapInterval;
    unsigned long m_BanIconTime;
    unsigned long m_WristStrapDisplayTime;
};
