#pragma once

#include "qstringprint.h"

#include <QLocale>
#include <QString>

#include <gtest/gtest.h>

// Runs a table under a "." locale and under a "," locale.
class LocaleTest : public ::testing::TestWithParam<QLocale::Language>
{
protected:
    void SetUp() override
    {
        m_saved = QLocale();
        QLocale::setDefault(QLocale(GetParam()));
        ASSERT_EQ(QLocale().decimalPoint(), GetParam() == QLocale::German ? QStringLiteral(",") : QStringLiteral("."));
    }
    void TearDown() override { QLocale::setDefault(m_saved); }

    // A number text written with "." in the user's form.
    static QString local(const char *text)
    {
        return QString::fromLatin1(text).replace(QLatin1Char('.'), QLocale().decimalPoint());
    }

private:
    QLocale m_saved;
};

inline std::string localeName(const ::testing::TestParamInfo<QLocale::Language> &info)
{
    return info.param == QLocale::German ? "Comma" : "Point";
}
