/*
 * Pins the constants for the bootloader's console: its prompt, titles, state messages, core names,
 * field labels and menu keys. No device is involved, so a failure here means a constant itself
 * changed.
 */
#include "vexa/firmware/BootloaderMenuTexts.h"

#include <gtest/gtest.h>

namespace texts = vexa::BootloaderMenuTexts;

// The texts are matched byte for byte against what the bootloader prints.
TEST(BootloaderMenuTexts, ExactBytes)
{
    // The explicit length of 5 covers carriage return, line feed, two angle brackets and the
    // trailing space, so a lost space is noticed.
    EXPECT_EQ(texts::prompt, std::string_view("\x0d\x0a>> ", 5));
    EXPECT_EQ(texts::title, "Firmware Updater");
    EXPECT_EQ(texts::coreLabel, "Core:");
    EXPECT_EQ(texts::waitingForFile, "Waiting for file...");
    EXPECT_EQ(texts::running, "Running...");
    EXPECT_EQ(texts::aborted, "Aborted");
    const std::string_view cores[] = {texts::coreComs, texts::coreAp1,  texts::coreNav,
                                      texts::coreImu,  texts::coreGnss, texts::coreRtk};
    EXPECT_EQ(std::vector<std::string_view>(std::begin(cores), std::end(cores)),
              (std::vector<std::string_view>{"COMS", "AP-1", "NAV", "IMU", "GNSS", "RTK"}));
    const std::string_view labels[] = {texts::modelNameLabel, texts::modelNumberLabel, texts::serialNumberLabel,
                                       texts::lotNumberLabel, texts::optionsLabel};
    // Only the closing colon is checked for these labels, not their wording.
    for (const auto label : labels)
        EXPECT_TRUE(label.ends_with(":")) << label;
    EXPECT_EQ((std::vector<std::string_view>{texts::keyBootloaderInfo, texts::keyDeviceInfo, texts::keyPrepareTransfer,
                                             texts::keyRunApplication}),
              (std::vector<std::string_view>{"A", "0", "1", "2"}));
}
