// PNG files: what is written reads back the same, transparency included.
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
