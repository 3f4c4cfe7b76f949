/*
 * Checks the pictures BundleResources loads from the folder named by WAYLOOM_RESOURCES. A picture
 * missing at the first call is looked for again at the next, and once loaded it is handed out
 * again even after its file is gone. Every shipped picture and marker icon must load.
 */
#include "core/resources.h"
#include "core/resources_pictures.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(Pictures, MissingPictureIsLookedForAgainThenKept)
{
    QTemporaryDir tmp;
    const QByteArray old = qgetenv("WAYLOOM_RESOURCES");
    qputenv("WAYLOOM_RESOURCES", QFile::encodeName(tmp.path()));

    // The folder is still empty here, so no picture can be found. The load after the copy then
    // shows that the miss was not remembered.
    EXPECT_TRUE(BundleResources::key().isNull());
    ASSERT_TRUE(QFile::copy(QStringLiteral(WAYLOOM_RESOURCES_DIR "/key1.png"), tmp.path() + "/key1.png"));
    const QImage first = BundleResources::key();
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.size(), QSize(16, 16));
    // Loaded once: later calls give that same picture, even with the file gone.
    QFile::remove(tmp.path() + "/key1.png");
    // cacheKey identifies the image data, so an equal key means the kept picture is handed out and
    // the file is not read again.
    EXPECT_EQ(BundleResources::key().cacheKey(), first.cacheKey());

    qputenv("WAYLOOM_RESOURCES", old);
}

TEST(Pictures, EveryShippedPictureLoads)
{
    const QByteArray old = qgetenv("WAYLOOM_RESOURCES");
    qputenv("WAYLOOM_RESOURCES", WAYLOOM_RESOURCES_DIR);
    struct Case { const char *name; QImage (*get)(); };
    const Case cases[] = {
        {"NoPreview", &BundleResources::NoPreview},   {"arrowleft2", &BundleResources::arrowleft2},
        {"arrowright2", &BundleResources::arrowright2}, {"highway93", &BundleResources::highway93},
        {"Checkmarksmall2", &BundleResources::Checkmarksmall2}, {"icon128", &BundleResources::icon128},
        {"blank", &BundleResources::blank},
    };
    for (const Case &c : cases)
        EXPECT_FALSE(c.get().isNull()) << c.name;
    // Sizes are checked as well, so that a wrong file with the right name cannot pass.
    EXPECT_EQ(BundleResources::icon128().size(), QSize(128, 128));
    EXPECT_EQ(BundleResources::highway93().size(), QSize(662, 387));
    for (const char *icon : {"cabs.png", "camera.png", "flag.png", "hospitals.png", "red-circle.png", "star.png"})
        EXPECT_FALSE(QImage(BundleResources::imageFolder() + "/" + icon).isNull()) << icon;
    qputenv("WAYLOOM_RESOURCES", old);
}

TEST(Pictures, GrabCursorIsAlwaysTheSame)
{
    // Two calls must give a cursor of one shape.
    EXPECT_EQ(BundleResources::grabcursor().shape(), BundleResources::grabcursor().shape());
}
