/*
 * Checks that MainModule::HexS writes upper-case hex, padded with zeros to the width but never cut
 * shorter than its digits.
 */
#include "core/mainmodule.h"

#include <gtest/gtest.h>

TEST(MainModule, HexS)
{
    struct Case { qint64 value; int width; const char *text; };
    const Case cases[] = {
        {0, 2, "00"}, {255, 2, "FF"}, {10, 0, "A"}, {2048, 8, "00000800"}, {4096, 2, "1000"}, {0, 0, "0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MainModule::HexS(c.value, c.width), QString::fromLatin1(c.text)) << c.value << " " << c.width;
}
