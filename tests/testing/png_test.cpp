// PNG files: what is written reads back the same, transparency included, and the one
// encoder writes colour with or without alpha.
#include <platform/testing.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace pt = platform::testing;

namespace {

TEST(PngTest, RoundTripKeepsEveryChannel) {
    pt::Image image;
    image.width = 17;
    image.height = 9;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            image.pixels.push_back((uint32_t(x * 15) << 24) | (uint32_t(y * 28) << 16) |
                                   (uint32_t(x * y) << 8) | uint32_t(255 - x));
    std::string path = std::string(GDM_TEST_OUTPUT_DIR) + "/png_round_trip.png";
    ASSERT_TRUE(pt::WritePng(image, path.c_str()));
    pt::Image back;
    ASSERT_TRUE(pt::ReadPng(path.c_str(), back));
    EXPECT_EQ(back.width, image.width);
    EXPECT_EQ(back.height, image.height);
    EXPECT_EQ(back.pixels, image.pixels);
    std::remove(path.c_str());
}

// The one encoder writes both kinds of file from the same 0xAARRGGBB rows: colour and alpha,
// or the colour alone (a host's opaque frame), which reads back opaque with its colours in
// their places.
TEST(PngTest, EncoderWritesColourWithOrWithoutAlpha) {
    const uint32_t kPixels[] = {0x80102030u, 0xFFFF0000u, 0x0000FF00u,
                                0xC00000FFu, 0xFFFFFFFFu, 0x01020304u};
    static const struct {
        platform::capture::PngChannels channels;
        uint32_t alphaMask; // the alpha that survives: all of it, or none (read as opaque)
    } cases[] = {{platform::capture::PngChannels::Rgba, 0x00000000u},
                 {platform::capture::PngChannels::Rgb, 0xFF000000u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channels == platform::capture::PngChannels::Rgb ? "RGB" : "RGBA");
        const std::string path = std::string(GDM_TEST_OUTPUT_DIR) + "/png_channels.png";
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::string error;
        EXPECT_TRUE(platform::capture::EncodePng(file, 3, 2, kPixels, c.channels, &error)) << error;
        ASSERT_EQ(std::fclose(file), 0);
        pt::Image back;
        ASSERT_TRUE(pt::ReadPng(path.c_str(), back));
        ASSERT_EQ(back.width, 3);
        ASSERT_EQ(back.height, 2);
        for (size_t i = 0; i < back.pixels.size(); ++i)
            EXPECT_EQ(back.pixels[i], kPixels[i] | c.alphaMask) << "pixel " << i;
        std::remove(path.c_str());
    }
    // A failure comes with its reason.
    FILE* file = std::fopen((std::string(GDM_TEST_OUTPUT_DIR) + "/png_zero.png").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::string error;
    EXPECT_FALSE(platform::capture::EncodePng(file, 0, 2, kPixels,
                                              platform::capture::PngChannels::Rgb, &error));
    EXPECT_FALSE(error.empty());
    std::fclose(file);
    std::remove((std::string(GDM_TEST_OUTPUT_DIR) + "/png_zero.png").c_str());
}

TEST(PngTest, BadFilesAndImagesAreRefused) {
    std::string path = std::string(GDM_TEST_OUTPUT_DIR) + "/not_a_png.png";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("this is not a PNG file", f);
    std::fclose(f);
    pt::Image image;
    EXPECT_FALSE(pt::ReadPng(path.c_str(), image));
    EXPECT_FALSE(pt::ReadPng((std::string(GDM_TEST_OUTPUT_DIR) + "/missing.png").c_str(), image));
    std::remove(path.c_str());
    pt::Image empty;
    EXPECT_FALSE(pt::WritePng(empty, path.c_str()));
    pt::Image inconsistent;
    inconsistent.width = 2;
    inconsistent.height = 2;
    inconsistent.pixels.resize(3);
    EXPECT_FALSE(pt::WritePng(inconsistent, path.c_str()));
}

} // namespace
