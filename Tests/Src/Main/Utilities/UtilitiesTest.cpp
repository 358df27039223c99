/*
 * Tests the application's helpers: log entries and the log file, delayed calls, image and colour
 * lookup in the bundle, links read from the information list, typed user defaults, and the display
 * of names. For display, shownText and shownName write characters that would hide or mislead as
 * "<U+XXXX>" and bytes that are not UTF-8 as "<0xXX>", keeping whatever a script needs where it
 * stands. The UtilitiesTest fixture adds to TempHomeTest only a reset of the bundle's resource
 * path. Tests declared with plain TEST run without that fixture.
 */
#include "Main/Utilities.h"

#include "Foundation/Bundle.h"
#include "QVBaseLib/RYLog.h"
#include "QVLibrary/RYTDarkMode.h"
#include "Model/FileInfo.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

class UtilitiesTest : public TempHomeTest {
protected:
    void TearDown() override
    {
        // The image test points the bundle at its scratch folder; clearing the path here, before
        // the base teardown, keeps later tests from looking up resources there.
        Bundle::main().setResourcePath(QString());
        TempHomeTest::TearDown();
    }
};

TEST_F(UtilitiesTest, LogEntryHasTheExactLayout)
{
    // The layout is the function, " in ", the last part of the file path ("/src/Screen.ext" gives
    // "Screen.ext"), ": ", the line, then a newline and 21 spaces. The message parts follow joined
    // with no separator, so {"a", "b"} gives "ab".
    EXPECT_EQ(logEntry({QStringLiteral("abc")}, "viewDidLoad()", "/src/Screen.ext", 12),
              QStringLiteral("viewDidLoad() in Screen.ext: 12\n                     abc"));
    EXPECT_EQ(logEntry({QStringLiteral("a"), QStringLiteral("b")}, "f", "plain.cpp", 1),
              QStringLiteral("f in plain.cpp: 1\n                     ab"));
}

TEST_F(UtilitiesTest, LogWritesOneEntryToTheLogFile)
{
    // TSLOG must stay on the very next line, since the entry records the line it stands on; the
    // function name in it is "TestBody", the method the test macro wraps the body in.
    const int line = __LINE__ + 1;
    TSLOG("a", "b");
    QFile file(RYLog::shared().logPath() + QStringLiteral("/Twinsweep.log"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    const QString expected = QStringLiteral("TestBody in UtilitiesTest.cpp: %1\n").arg(line) + QString(21, QLatin1Char(' '))
                             + QStringLiteral("ab\n");
    // Only the end is checked, because the log file can already hold entries from earlier tests.
    EXPECT_TRUE(text.endsWith(expected)) << text.toStdString();
}

TEST_F(UtilitiesTest, DelayRunsOnTheMainQueueAfterTheTime)
{
    QElapsedTimer timer;
    timer.start();
    // -1 marks "not yet run"; waitUntil polls until the callback has written a real elapsed time.
    qint64 elapsed = -1;
    bool onMain = false;
    delay(0.1, [&] {
        elapsed = timer.elapsed();
        // The callback must run on the thread that owns the application object, not on a worker.
        onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
    });
    ASSERT_TRUE(waitUntil([&] { return elapsed >= 0; }));
    // 95 rather than 100 ms leaves 5 ms for timer coarseness while still proving the 0.1 s delay
    // was honoured.
    EXPECT_GE(elapsed, 95);
    EXPECT_TRUE(onMain);
}

TEST_F(UtilitiesTest, ImageLookupFallsBackToTheDoubleSizeFile)
{
    // Lookup reads from the resource path, so the images saved into scratch() are the only
    // candidates.
    Bundle::main().setResourcePath(scratch());
    QImage small(4, 4, QImage::Format_ARGB32);
    small.fill(Qt::blue);
    QImage large(8, 8, QImage::Format_ARGB32);
    large.fill(Qt::green);
    ASSERT_TRUE(large.save(scratch() + QStringLiteral("/icon@2x.png")));

    auto found = imageUncache(QStringLiteral("icon"));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->width(), 8) << "only the double-size file exists";

    // Once icon.png exists too, the plain 4-pixel-wide file is preferred over the double-size one.
    ASSERT_TRUE(small.save(scratch() + QStringLiteral("/icon.png")));
    found = imageUncache(QStringLiteral("icon"));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->width(), 4) << "the plain file wins when both exist";

    EXPECT_FALSE(imageUncache(QStringLiteral("absent")).has_value());
    // A file that exists but does not decode gives no value, the same as a missing file, rather
    // than an empty image.
    writeFile(QStringLiteral("broken.png"), "not an image");
    EXPECT_FALSE(imageUncache(QStringLiteral("broken")).has_value());
}

TEST_F(UtilitiesTest, ColourLookupGivesRedOnlyForAnEmptyName)
{
    EXPECT_EQ(assetColor(QString()), QColor(Qt::red));
    // The second argument is an alpha: the RGB stays pure red and alphaF comes out near 0.5 (127
    // or 128 of 255, hence the 0.01 tolerance).
    const QColor halfRed = assetColor(QString(), 0.5);
    EXPECT_EQ(halfRed.rgb(), QColor(Qt::red).rgb());
    EXPECT_NEAR(halfRed.alphaF(), 0.5, 0.01);

    // The same name is read under forced appearance 0 and then 1. The force is cleared with -1
    // before any check, so later tests see no forced appearance.
    RYTDarkMode::setForcedAppearance(0);
    const QColor light = assetColor(QStringLiteral("TitleLabelColor"));
    RYTDarkMode::setForcedAppearance(1);
    const QColor dark = assetColor(QStringLiteral("TitleLabelColor"));
    RYTDarkMode::setForcedAppearance(-1);
    EXPECT_TRUE(light.isValid());
    EXPECT_TRUE(dark.isValid());
    EXPECT_NE(light, dark) << "named colours follow the appearance";
    EXPECT_NE(light, QColor(Qt::red));
    // An unknown name gives an invalid colour; only the empty name falls back to red.
    EXPECT_FALSE(assetColor(QStringLiteral("NoSuchColour")).isValid());
}

TEST(CBSUtilitie, LinksCarryTheVersionQueryOnlyWhenAsked)
{
    // The shipped information list: "LinkHasVersion" = "1", a web edition, build "100".
    ASSERT_TRUE(CBSUtilitie::linkHasVersion());
    // version() is "&v=" followed by CFBundleVersion; url(key, true) appends it to the value under
    // that key, url(key, false) leaves the value as is, and an absent key gives no URL.
    const QString build = Bundle::main().objectForInfoDictionaryKey(QStringLiteral("CFBundleVersion")).toString();
    EXPECT_EQ(CBSUtilitie::version(), QStringLiteral("&v=") + build);
    const QString guide = Bundle::main().objectForInfoDictionaryKey(QStringLiteral("GuideURL")).toString();
    EXPECT_EQ(CBSUtilitie::url(QStringLiteral("GuideURL"), true), std::optional<QUrl>(QUrl(guide + "&v=" + build)));
    EXPECT_EQ(CBSUtilitie::url(QStringLiteral("GuideURL"), false), std::optional<QUrl>(QUrl(guide)));
    EXPECT_FALSE(CBSUtilitie::url(QStringLiteral("NoSuchKey"), true).has_value());
    EXPECT_EQ(CBSUtilitie::aCFBundleName(), QStringLiteral("Twinsweep"));
}

TEST_F(UtilitiesTest, TypedDefaultsReadThroughTheHelper)
{
    // A bool stored under the key does not read as quint64, so the typed helper gives nothing;
    // once an integer is stored, the same read gives 2.
    UserDefaults::standardUserDefaults().setBool(true, QStringLiteral("CloseView"));
    EXPECT_FALSE(userDefault<quint64>(QStringLiteral("CloseView")).has_value());
    UserDefaults::standardUserDefaults().setInteger(2, QStringLiteral("CloseView"));
    EXPECT_EQ(userDefault<quint64>(QStringLiteral("CloseView")), std::optional<quint64>(2));
}

TEST(ShownText, CharactersThatHideThemselvesAreWrittenOutAndWhatScriptsNeedStays)
{
    // Always written out, wherever they stand.
    for (const char16_t hidden : {u'\u202A', u'\u202B', u'\u202C', u'\u202D', u'\u202E', u'\u2066', u'\u2067',
                                  u'\u2068', u'\u2069', u'\u200B', u'\u2060', u'\u2061', u'\u2064', u'\uFEFF',
                                  u'\u00AD', u'\u180E'}) {
        // Codes are uppercase hex padded to at least four digits: U+00AD gives "<U+00AD>", U+202E
        // gives "<U+202E>".
        const QString code =
            QStringLiteral("<U+%1>").arg(QString::number(uint(hidden), 16).toUpper().rightJustified(4, u'0'));
        EXPECT_EQ(shownText(QStringLiteral("a") + QChar(hidden) + QStringLiteral("b")),
                  QStringLiteral("a") + code + QStringLiteral("b"));
        // Between Arabic letters these characters are written out all the same; no script needs
        // them.
        EXPECT_EQ(shownText(QStringLiteral("\u0645") + QChar(hidden) + QStringLiteral("\u0645")),
                  QStringLiteral("\u0645") + code + QStringLiteral("\u0645"));
    }
    // shownName takes raw UTF-8 bytes; here E2 80 AE is U+202E, which would make the name read as
    // if ending in ".exe" reversed, so it is written out.
    EXPECT_EQ(shownName(QByteArray("photo\xE2\x80\xAEgpj.exe")), QStringLiteral("photo<U+202E>gpj.exe"));

    // A joiner between letters, digits or marks that never join, or ends.
    for (const QString& name : {QStringLiteral("in\u200Cvoice"), QStringLiteral("in\u200Dvoice"),
                                QStringLiteral("1\u200D2"), QStringLiteral("a.\u200C"), QStringLiteral("\u200Dx"),
                                QStringLiteral("\u00E9\u200D\u00E9"), QStringLiteral("e\u0301\u200Dx"),
                                QStringLiteral("\u200C")}) {
        // Each name must have its joiner (U+200C or U+200D) written out, since nothing on either
        // side joins.
        EXPECT_TRUE(shownText(name).contains(QLatin1String("<U+200"))) << name.toStdString();
    }

    // Persian words, Indic conjuncts, emoji sequences and right-to-left names
    // with their marks show as written.
    for (const QString& name : {QStringLiteral("\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645.txt"),
                                QStringLiteral("\u0915\u094D\u200D\u0937 \u0d28\u0d4d\u200D.txt"),
                                QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467.png"),
                                QStringLiteral("\U0001F441\uFE0F\u200D\U0001F5E8\uFE0F.png"),
                                QStringLiteral("\u05E9\u05DC\u05D5\u05DD\u200F.txt"), QStringLiteral("\u200Eabc\u05D0\u200F"),
                                QStringLiteral("\u0645\u0644\u0641\u061C.txt"), QStringLiteral("plain name.txt")}) {
        // Here every character is needed by its script, so the text comes back unchanged.
        EXPECT_EQ(shownText(name), name) << name.toStdString();
    }
}

TEST(ShownText, EveryIgnorableCharacterANameDoesNotNeedIsWrittenOut)
{
    // Each of these makes a Latin name read as "invoice.pdf".
    const QList<QPair<QString, QString>> hiding = {
        {QStringLiteral("invoice\u200E.pdf"), QStringLiteral("invoice<U+200E>.pdf")},
        {QStringLiteral("invoice\u200F.pdf"), QStringLiteral("invoice<U+200F>.pdf")},
        {QStringLiteral("invoice\u061C.pdf"), QStringLiteral("invoice<U+061C>.pdf")},
        {QStringLiteral("in\u034Fvoice.pdf"), QStringLiteral("in<U+034F>voice.pdf")},
        {QStringLiteral("in\U000E0041voice.pdf"), QStringLiteral("in<U+E0041>voice.pdf")},
        {QStringLiteral("in\U000E007Fvoice.pdf"), QStringLiteral("in<U+E007F>voice.pdf")},
        {QStringLiteral("in\U000E0001voice.pdf"), QStringLiteral("in<U+E0001>voice.pdf")},
        {QStringLiteral("in\U000E0100voice.pdf"), QStringLiteral("in<U+E0100>voice.pdf")},
        {QStringLiteral("in\u115Fvoice.pdf"), QStringLiteral("in<U+115F>voice.pdf")},
        {QStringLiteral("in\u1160voice.pdf"), QStringLiteral("in<U+1160>voice.pdf")},
        {QStringLiteral("in\u3164voice.pdf"), QStringLiteral("in<U+3164>voice.pdf")},
        {QStringLiteral("in\uFFA0voice.pdf"), QStringLiteral("in<U+FFA0>voice.pdf")},
        {QStringLiteral("in\u17B4voice.pdf"), QStringLiteral("in<U+17B4>voice.pdf")},
        {QStringLiteral("in\u180Bvoice.pdf"), QStringLiteral("in<U+180B>voice.pdf")},
        {QStringLiteral("in\uFE0Fvoice.pdf"), QStringLiteral("in<U+FE0F>voice.pdf")},
        {QStringLiteral("in\u206Avoice.pdf"), QStringLiteral("in<U+206A>voice.pdf")},
        {QStringLiteral("in\uFFF0voice.pdf"), QStringLiteral("in<U+FFF0>voice.pdf")},
        {QStringLiteral("in\U0001D173voice.pdf"), QStringLiteral("in<U+1D173>voice.pdf")},
        {QStringLiteral("in\U0001BCA0voice.pdf"), QStringLiteral("in<U+1BCA0>voice.pdf")},
        // A variation selector after a plain digit is no keycap.
        {QStringLiteral("file1\uFE0F.txt"), QStringLiteral("file1<U+FE0F>.txt")},
        // A flag's tags without the flag, or without their end, only hide.
        {QStringLiteral("a\U000E0067\U000E0062\U000E007F"), QStringLiteral("a<U+E0067><U+E0062><U+E007F>")},
        {QStringLiteral("\U0001F3F4\U000E0067\U000E0062x"), QStringLiteral("\U0001F3F4<U+E0067><U+E0062>x")},
    };
    // Collects every displayed form, to prove afterwards that none reads as the plain
    // "invoice.pdf" it imitates.
    QSet<QString> shown;
    for (const auto& [name, expected] : hiding) {
        EXPECT_EQ(shownText(name), expected) << name.toStdString();
        // Decoding from UTF-8 bytes must give exactly what shownText gives for the decoded string.
        EXPECT_EQ(shownName(name.toUtf8()), expected) << name.toStdString();
        shown.insert(shownText(name));
    }
    EXPECT_FALSE(shown.contains(QStringLiteral("invoice.pdf")));

    // What a script needs where it stands shows as written: direction marks
    // in right-to-left names, emoji and Han variants, a keycap, a flag's tags,
    // a grapheme joiner between two marks, Mongolian variants.
    for (const QString& name : {
             // Each of these carries its character where its script or sequence uses it, so the
             // output equals the input.
             QStringLiteral("\u05D3\u05D5\u05D7 2024\u200E.pdf"),
             QStringLiteral("\u06AF\u0632\u0627\u0631\u0634\u200F.txt"),
             QStringLiteral("\u0645\u0644\u0641\u061C\u200E.txt"),
             QStringLiteral("\u2764\uFE0F.png"),
             QStringLiteral("\u263A\uFE0E.png"),
             QStringLiteral("\u00A9\uFE0F 2024.txt"),
             QStringLiteral("1\uFE0F\u20E3 first.txt"),
             QStringLiteral("\u845B\U000E0100\u57CE.txt"),
             QStringLiteral("\u8FBB\uFE00.txt"),
             QStringLiteral("\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F.png"),
             QStringLiteral("\u05D1\u05B8\u034F\u05B7.txt"),
             QStringLiteral("\u1820\u180B\u1821.txt"),
             QStringLiteral("\u0928\u092E\u0938\u094D\u200D\u0924\u0947.txt"),
             QStringLiteral("\U0001F469\U0001F3FD\u200D\U0001F4BB.jpg"),
         }) {
        EXPECT_EQ(shownText(name), name) << name.toStdString();
    }
    // A name whose bytes are not UTF-8 keeps what it had; a lone surrogate
    // beside a code stays where it was.
    EXPECT_EQ(shownText(QString(QChar(0xD800)) + QChar(0x200B)), QString(QChar(0xD800)) + QStringLiteral("<U+200B>"));
}

TEST(ShownText, AJoinerShowsOnlyBetweenTwoLettersOfAScriptThatJoinsThem)
{
    // Beside Han, Hangul, kana, Hebrew, Thai, Armenian, symbols, or on one
    // side only of a joining script, a joiner does nothing but hide.
    for (const QString& name : {
             QStringLiteral("\u8ACB\u200D\u6C42\u66F8.pdf"), QStringLiteral("\uD55C\u200C\uAE00.txt"),
             QStringLiteral("\u304B\u200D\u306A.txt"), QStringLiteral("\u30AB\u200C\u30CA.txt"),
             QStringLiteral("\u05E9\u200D\u05DC.txt"), QStringLiteral("\u0E44\u200D\u0E17\u0E22.txt"),
             QStringLiteral("\u0540\u200C\u0561.txt"), QStringLiteral("100\u20AC\u200D.pdf"),
             QStringLiteral("5\u00B5\u200Dm.txt"), QStringLiteral("\u00A9\u200D2024.txt"),
             QStringLiteral("20\u00B0\u200CC.txt"), QStringLiteral("\u0645\u200D.txt"),
             QStringLiteral("a\u200D\u0645.txt"), QStringLiteral("\u0645\u200C\u0915.txt"),
             QStringLiteral("\U0001F600\u200Cx.png"), QStringLiteral("\u00A9\uFE0F\u200D\U0001F600.png"),
         }) {
        // Either joiner may be the one written out, hence the character class [CD].
        EXPECT_TRUE(shownText(name).contains(QRegularExpression(QStringLiteral("<U\\+200[CD]>"))))
            << name.toStdString() << " " << shownText(name).toStdString();
    }
    // Only the joiner between the Han characters is replaced; everything around it stays as
    // written.
    EXPECT_EQ(shownText(QStringLiteral("\u8ACB\u200D\u6C42\u66F8.pdf")),
              QStringLiteral("\u8ACB<U+200D>\u6C42\u66F8.pdf"));

    // Between two letters of Arabic, Syriac, N'Ko, Mongolian or an Indic
    // script, after a virama, and inside an emoji sequence it stays.
    for (const QString& name : {
             // The joiner stays: between joining letters, after a virama, or inside an emoji
             // sequence.
             QStringLiteral("\u0646\u0627\u0645\u0647\u200C\u0647\u0627.txt"),
             QStringLiteral("\u0628\u064E\u200D\u0628.txt"),  // past the vowel mark on its letter
             QStringLiteral("\u0710\u200D\u0712.txt"), QStringLiteral("\u07CA\u200D\u07CB.txt"),
             QStringLiteral("\u1820\u200D\u1821.txt"), QStringLiteral("\u0915\u200C\u0937.txt"),
             QStringLiteral("\u0D28\u0D4D\u200D \u0D15.txt"), QStringLiteral("\u0DC1\u0DCA\u200D\u0DBB\u0DD3.txt"),
             QStringLiteral("\U0001F3F3\uFE0F\u200D\U0001F308.png"), QStringLiteral("\U0001F3C3\u200D\u2640\uFE0F.png"),
         }) {
        EXPECT_EQ(shownText(name), name) << name.toStdString();
    }
}

TEST(ShownText, ADirectionMarkIsDecidedNameByNameInAPath)
{
    const QString rightToLeftFolder = QStringLiteral("/home/u/\u0645\u0633\u062A\u0646\u062F\u0627\u062A/");
    // A direction mark in the Latin file name is written out even though the folder above is
    // right-to-left; each name in the path is judged alone.
    EXPECT_EQ(shownText(rightToLeftFolder + QStringLiteral("invoice\u200E.pdf")),
              rightToLeftFolder + QStringLiteral("invoice<U+200E>.pdf"));
    EXPECT_EQ(shownName((rightToLeftFolder + QStringLiteral("invoice\u200F.pdf")).toUtf8()),
              rightToLeftFolder + QStringLiteral("invoice<U+200F>.pdf"));
    // In the right-to-left name itself, and in a Latin folder above it, the
    // mark stays where its name needs it.
    const QString hebrew = QStringLiteral("/home/u/docs\u200E/\u05D3\u05D5\u05D7\u200E.pdf");
    // The mark after the Latin "docs" is written out, while the one in the Hebrew file name stays.
    EXPECT_EQ(shownText(hebrew), QStringLiteral("/home/u/docs<U+200E>/\u05D3\u05D5\u05D7\u200E.pdf"));
    // The byte form of the same path must come out identical.
    EXPECT_EQ(shownName(hebrew.toUtf8()), shownText(hebrew));
}

TEST(ShownText, NamesThatDecodeAloneOrAreNotUtf8ReadApart)
{
    // A byte-order mark at a name's start, which decoding the name alone
    // drops, and a name of nothing else.
    EXPECT_EQ(shownName(QByteArray("\xEF\xBB\xBFinvoice.pdf")), QStringLiteral("<U+FEFF>invoice.pdf"));
    // A name that is only a byte-order mark still shows it as a code instead of showing nothing.
    EXPECT_EQ(shownName(QByteArray("\xEF\xBB\xBF")), QStringLiteral("<U+FEFF>"));
    // Each byte-order mark is written out, not just the first.
    EXPECT_EQ(shownName(QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF")), QStringLiteral("<U+FEFF><U+FEFF>"));
    // shownFileName shows only the last part of the path, treated the same way as a whole name.
    EXPECT_EQ(shownFileName(QByteArray("/x/\xEF\xBB\xBFinvoice.pdf")), QStringLiteral("<U+FEFF>invoice.pdf"));
    EXPECT_EQ(shownFileName(QByteArray("/x/\xEF\xBB\xBF")), QStringLiteral("<U+FEFF>"));
    // decodedName keeps a leading byte-order mark as U+FEFF rather than dropping it.
    EXPECT_EQ(decodedName(QByteArray("\xEF\xBB\xBFinvoice.pdf")), QStringLiteral("\uFEFFinvoice.pdf"));
    // Cut short at the end: not dropped, decoded as everywhere else.
    EXPECT_EQ(decodedName(QByteArray("x\xE2\x80")), QFile::decodeName(QByteArray("x\xE2\x80")));
    // A FileInfo built from these bytes names itself with the kept U+FEFF.
    const FileInfo file(ResourceValueURL(QByteArray("/x/\xEF\xBB\xBF"), ResourceValues()));
    EXPECT_EQ(file.name(), QStringLiteral("\uFEFF"));

    // Bytes that are not UTF-8 are written as bytes: each differs from the
    // others and from a name that holds U+FFFD itself.
    const QList<QPair<QByteArray, QString>> bytes = {
        {QByteArray("a\xFF.pdf"), QStringLiteral("a<0xFF>.pdf")},
        {QByteArray("a\xFE.pdf"), QStringLiteral("a<0xFE>.pdf")},
        {QByteArray("a\xEF\xBF\xBD.pdf"), QStringLiteral("a\uFFFD.pdf")},
        {QByteArray("caf\xE9.txt"), QStringLiteral("caf<0xE9>.txt")},
        {QByteArray("\xC0\xAF.txt"), QStringLiteral("<0xC0><0xAF>.txt")},           // an overlong "/"
        {QByteArray("\xED\xA0\x80.txt"), QStringLiteral("<0xED><0xA0><0x80>.txt")},  // a surrogate
        {QByteArray("\xF4\x90\x80\x80"), QStringLiteral("<0xF4><0x90><0x80><0x80>")},  // past U+10FFFF
        {QByteArray("x\xE2\x80"), QStringLiteral("x<0xE2><0x80>")},                // cut short at the end
        {QByteArray("\xE2\x80/\xE2\x80\xAE"), QStringLiteral("<0xE2><0x80>/<U+202E>")},
        {QByteArray("\xF0\x9F\x98\x80.png"), QStringLiteral("\U0001F600.png")},
    };
    // All outputs go into one set, so that a count below the number of cases would show two
    // different byte names shown alike.
    QSet<QString> shown;
    for (const auto& [name, expected] : bytes) {
        EXPECT_EQ(shownName(name), expected) << name.toHex().toStdString();
        shown.insert(shownName(name));
    }
    EXPECT_EQ(shown.size(), bytes.size());
}

TEST(ShownText, MarksPastTheThirdOnOneLetterAreWrittenOut)
{
    // The expected text starts with the three marks that stay; the loop adds 50 marks to the input
    // and a code for each from the fourth on, 47 codes in all.
    QString stacked = QStringLiteral("a");
    QString expected = QStringLiteral("a\u0301\u0301\u0301");
    for (int i = 0; i < 50; ++i) {
        stacked += QChar(0x0301);
        if (i >= 3) {
            expected += QStringLiteral("<U+0301>");
        }
    }
    stacked += QStringLiteral(".pdf");
    expected += QStringLiteral(".pdf");
    // Both entry points must cut the stack at three marks on one letter.
    EXPECT_EQ(shownText(stacked), expected);
    EXPECT_EQ(shownName(stacked.toUtf8()), expected);
    // Each letter counts its own: Vietnamese, pointed Hebrew and Indic
    // vowel signs keep theirs.
    for (const QString& name : {QStringLiteral("Vie\u0323\u0302t.txt"), QStringLiteral("\u05E9\u05C1\u05B8\u05DC.txt"),
                                QStringLiteral("a\u0301\u0301\u0301b\u0301\u0301\u0301.txt"),
                                QStringLiteral("\u0915\u093F\u0902.txt")}) {
        // The count restarts at each letter, so three marks on each of two letters all stay.
        EXPECT_EQ(shownText(name), name) << name.toStdString();
    }
}
