#pragma once
// The banner the console's data management screen shows for the game's saves: "banner.bin" in the
// home directory, built from the title, a comment and the two pictures on the disc.
#include "Platform/Console/Types.h"
#include "Tools/Engine/Data/ISerializeable.h"

class VorpSaveBanner : public ISerializeable
{
public:
    enum
    {
        /// The file's size and the buffer's (bytes).
        BannerSize = 0xF0A0,
    };

    /// Allocates the buffer in the heap "Overflow".
    VorpSaveBanner();
    ~VorpSaveBanner() override;
    VorpSaveBanner(const VorpSaveBanner&) = delete;
    VorpSaveBanner& operator=(const VorpSaveBanner&) = delete;

    /// Builds the banner for the console's language from "/qnbanner.tpl" and "/qnicon.tpl" and writes
    /// its BannerSize bytes. A missing or short picture asserts and leaves its bytes zero.
    int SaveData(ISeekableOutputStream* pStream) override;
    /// Nothing is read back: the banner is only ever written.
    int LoadData(ISeekableInputStream* pStream) override;

    /// The title for an SC_LANG_ language: French, Italian, German, Spanish and Dutch their own,
    /// every other language the English one.
    static const char* GetTitle(u8 language);
    static const char* GetComment() { return "Brellum"; }
};
