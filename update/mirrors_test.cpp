#include "update/mirrors.h"

#include <gtest/gtest.h>

TEST(Mirrors, InOrderWithoutRepeats) {
    const MirrorSet set = MirrorSetFor(L"https://a/", {L"https://b/", L"https://a/", L"https://c/"},
                                       {L"https://c/", L"https://d/"});
    std::vector<std::wstring> urls;
    for (const Mirror& m : set.mirrors)
        urls.push_back(m.baseUrl);
    EXPECT_EQ(urls, (std::vector<std::wstring>{L"https://a/", L"https://b/", L"https://c/", L"https://d/"}));
    std::vector<std::wstring> many(20, L"");
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = L"https://m" + std::to_wstring(i) + L"/";
    EXPECT_EQ(MirrorSetFor(L"https://a/", many, {}).mirrors.size(), kMaxMirrors);
}

// A failed mirror hands over to the next at once, rests (longer each time
// it fails again), is tried again after its rest and preferred again once
// it works.
TEST(Mirrors, AFailedMirrorRestsAndComesBack) {
    MirrorSet set = MirrorSetFor(L"https://a/", {L"https://b/", L"https://c/"}, {});
    EXPECT_EQ(PickMirror(set, 0), 0u);
    MirrorFailed(&set, 0, 1000);
    EXPECT_EQ(PickMirror(set, 1000), 1u);
    EXPECT_EQ(PickMirror(set, 1000 + kMirrorRestMs - 1), 1u);
    EXPECT_EQ(PickMirror(set, 1000 + kMirrorRestMs), 0u) << "tried again after its rest";
    MirrorFailed(&set, 0, 40000);
    EXPECT_EQ(PickMirror(set, 40000 + kMirrorRestMs), 1u) << "a second failure rests twice as long";
    EXPECT_EQ(PickMirror(set, 40000 + 2 * kMirrorRestMs), 0u);
    MirrorWorked(&set, 0);
    EXPECT_FALSE(MirrorRests(set, 0, 40001));

    // All resting: the one whose rest ends first; excluded ones never.
    MirrorFailed(&set, 0, 100000);
    MirrorFailed(&set, 1, 90000);
    MirrorFailed(&set, 2, 95000);
    EXPECT_EQ(PickMirror(set, 100000), 1u);
    EXPECT_EQ(PickMirror(set, 100000, {false, true}), 2u);
    EXPECT_EQ(PickMirror(set, 100000, {true, true, true}), SIZE_MAX);
    // Ticks wrap after 49.7 days.
    MirrorSet wrapped = MirrorSetFor(L"https://a/", {L"https://b/"}, {});
    MirrorFailed(&wrapped, 0, 0xFFFFF000u);
    EXPECT_EQ(PickMirror(wrapped, 0x10), 1u);
    EXPECT_EQ(PickMirror(wrapped, 0xFFFFF000u + kMirrorRestMs), 0u);
}
