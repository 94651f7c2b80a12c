// The game on a copy of the sample disc with one asset damaged inside its package database: it runs
// its five frames and exits 0, raising one assert that names the asset, with no GPU warning and no
// sanitizer report (the sanitizer build runs these too). An asset of the engine package is read
// before the assert window starts, so its assert halts start-up instead, shown alone.
#include "tests/Support/GameRun.h"
#include "tests/Support/TempDisc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
void WriteAll(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

class DamagedDiscTest : public ::testing::Test
{
protected:
    /// Copies the sample disc and damages the asset built as `asset` where it lies in the package
    /// database `pDatabase` ("Database/NAME.wii.database"): `damage` rewrites its bytes.
    void Damage(const char* pDatabase, const char* pAsset, void (*damage)(std::string*))
    {
        std::filesystem::copy(VQ_TEST_DISC, m_Disc.GetRoot(), std::filesystem::copy_options::recursive);
        const std::filesystem::path database =
            std::filesystem::path(m_Disc.GetRoot()) / "Database" / (std::string(pDatabase) + ".wii.database");
        std::string packages = ReadWholeFile(database);
        const std::string asset = ReadWholeFile(std::filesystem::path(VQ_DISC_GEN) / pAsset);
        ASSERT_FALSE(asset.empty()) << pAsset;
        const size_t at = packages.find(asset);
        ASSERT_NE(std::string::npos, at) << pAsset << " is not stored whole in the package database";
        std::string damaged = asset;
        damage(&damaged);
        packages.replace(at, asset.size(), damaged);
        WriteAll(database, packages);
    }

    /// Runs the game for thirty frames on the damaged disc (the sample level arrives within them),
    /// answering asserts Continue.
    GameRun Boot()
    {
        const std::filesystem::path root(m_Disc.GetRoot());
        const std::filesystem::path nand = root.parent_path() / (root.filename().string() + "-nand");
        std::filesystem::create_directories(nand);
        const GameRun run = RunGame(
            VQ_GAME, "VQ_FRAMES=30 VQ_ASSERT=continue VQ_DISC='" + root.string() + "' VQ_NAND='" + nand.string() + "'",
            nand);
        std::error_code ignored;
        std::filesystem::remove_all(nand, ignored);
        return run;
    }

    /// Exit 0 after thirty frames, one assert containing `pAssert` (counted by the summary), nothing
    /// from a sanitizer or the GPU.
    /// `windows`: an assert raised on a loader thread is printed when it is queued and again when
    /// the main thread shows it.
    static void ExpectOneAssert(const GameRun& run, const char* pAssert, size_t windows = 1)
    {
        const std::string all = run.out + run.err;
        EXPECT_EQ(0, run.exitCode) << all;
        EXPECT_NE(std::string::npos, run.out.find("summary: frames=30 ")) << all;
        EXPECT_EQ(windows, Count(run.out, "----------  Assert: ")) << all;
        EXPECT_NE(std::string::npos, run.out.find(" asserts=1\n")) << "the summary counts it\n" << all;
        EXPECT_NE(std::string::npos, all.find(pAssert)) << all;
        for (const char* pReport : {"runtime error", "AddressSanitizer", "LeakSanitizer", "GX warning", "\nid: "})
            EXPECT_EQ(std::string::npos, all.find(pReport)) << pReport << "\n" << all;
    }

    TempDisc m_Disc;
};

/// Writes the cull mode 0xFFFFFFF0 into a material's render states (after the 80-byte header).
void WildCullMode(std::string* pBytes)
{
    const char wild[4] = {'\xFF', '\xFF', '\xFF', '\xF0'};
    pBytes->replace(80 + 8, 4, wild, 4);
}

TEST_F(DamagedDiscTest, AMaterialWithAnUnknownCullModeDrawsWithTheDefault)
{
    // The sparks' material is in the sample level, which loads once the game runs.
    Damage("SampleLevel", "SampleSparks.material", WildCullMode);
    // The level's packages load on its database's loader thread.
    ExpectOneAssert(Boot(), "Material SampleSparks.material: cullMode is 4294967280", 2);
}

TEST_F(DamagedDiscTest, AnEnginePackageMaterialWithAnUnknownCullModeStopsStartUpWithItsAssertAlone)
{
    // The engine package loads before the assert window starts, where any assert halts (exit 5):
    // the fatal screen shows that assert, naming the damage, and nothing is printed after it.
    Damage("Engine", "Barrel.material", WildCullMode);
    const GameRun run = Boot();
    const std::string all = run.out + run.err;
    EXPECT_EQ(5, run.exitCode) << all;
    const std::string screen = "\n==== FATAL (text FFFFFFFF on 0000FFFF) ====\n"
                               "Assert before the assert window starts - halting\n"
                               "Material Barrel.material: cullMode is 4294967280";
    const std::string footer = "\n" + std::string(52, '=') + "\n";
    EXPECT_EQ(0u, run.err.find(screen)) << all;
    EXPECT_EQ(run.err.size() - footer.size(), run.err.rfind(footer)) << "nothing after the screen\n" << all;
    EXPECT_EQ(1u, Count(run.err, "==== FATAL")) << all;
    for (const char* pNoise : {"No free debug messages", "----------  Assert: ", "summary: "})
        EXPECT_EQ(std::string::npos, all.find(pNoise)) << pNoise << "\n" << all;
    for (const char* pReport : {"runtime error", "AddressSanitizer", "LeakSanitizer"})
        EXPECT_EQ(std::string::npos, all.find(pReport)) << pReport << "\n" << all;
}

TEST_F(DamagedDiscTest, ADesignerAssetWithAZeroedProjectIsRefusedByTheAudioKit)
{
    // The shared UI's project carries the sound groups' categories: refused, it leaves the three
    // volumes the game sets without their categories, at Bind and again after the sound's restart
    // when the intro videos end (a refused project is not loaded again): seven asserts in all.
    Damage("UI", "SampleDesigner.fdpasset",
           [](std::string* pBytes) { pBytes->replace(96, 200, std::string(200, '\0')); });
    const GameRun run = Boot();
    const std::string all = run.out + run.err;
    EXPECT_EQ(0, run.exitCode) << all;
    EXPECT_NE(std::string::npos, run.out.find(" asserts=7\n")) << all;
    for (const char* pAssert : {"damaged or not supported. (SampleDesigner.fdp)", "was not found. (sfx)",
                                "was not found. (music)", "was not found. (ui)"})
        EXPECT_NE(std::string::npos, run.out.find(pAssert)) << pAssert << "\n" << all;
}
} // namespace
