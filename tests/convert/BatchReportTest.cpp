/*
 * Checks the batch report functions on lists of BookResult values. JsonSummary's text is parsed
 * back with Qt's JSON reader, which proves it is valid JSON and lets each field be checked.
 * CountResults feeds DoneMessage, which builds the closing message. FailureLines, BookOutcomeLine
 * and ReportText word single books. ConverterOf reads converter output to tell which converter
 * made a book. Every case builds its results inline, so the tests share no state and can run in
 * any order.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "convert/BatchReport.h"

namespace vellumar {
namespace {

// Each name is stored as both source and reason, so escaping is exercised in two fields of the
// same record.
TEST(BatchReportTest, EveryFileNameGivesAValidJsonDocument) {
    // Quotes, backslashes, control characters, non-ASCII and bytes that are
    // not UTF-8, as file names may hold them.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"/in/plain.epub", "/in/plain.epub"},
        {"/in/\"quoted\" \\ back.epub", "/in/\"quoted\" \\ back.epub"},
        {"/in/tab\there\nnew\x01.epub", "/in/tab\there\nnew\x01.epub"},
        {"/in/Ünï 書.epub", "/in/Ünï 書.epub"},
        {"/in/bad\xff\xc3.epub", ""},  // checked below
    };
    // The second member of each pair is the source the parsed JSON must give back; the last is
    // checked on its own because it holds invalid UTF-8.
    std::vector<BookResult> results;
    for (const auto& name : names) {
        results.push_back({.source = name.first,
                           .output = "/out/x.lit",
                           .status = BookStatus::Failed,
                           .reason = "why: " + name.first,
                           .time = std::chrono::milliseconds(1500)});
    }
    // Only the first book is converted and the other four fail, which the two totals at the end
    // rely on.
    results[0].status = BookStatus::Converted;
    // The third argument sets the summary's top-level "interrupted" flag, as the empty-list check
    // below shows.
    const std::string text = JsonSummary(results, 2.5, false);
    QJsonParseError error{};
    const QJsonObject summary =
        QJsonDocument::fromJson(QByteArray::fromStdString(text), &error).object();
    // The raw text goes into the failure message, so a broken document can be read in the test
    // output.
    ASSERT_EQ(error.error, QJsonParseError::NoError) << text;
    const QJsonArray files = summary["files"].toArray();
    ASSERT_EQ(files.size(), qsizetype(names.size()));
    // The loop stops one short of the end because the last name is compared separately, against
    // lone surrogates.
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        EXPECT_EQ(files[qsizetype(i)].toObject()["source"].toString().toStdString(),
                  names[i].second);
    }
    // Bytes that are not UTF-8 are told apart, each its own escape (U+DC00 +
    // byte), never one replacement mark for all.
    EXPECT_NE(text.find(R"("source": "/in/bad\udcff\udcc3.epub")"), std::string::npos) << text;
    // Qt decodes each escape to a lone surrogate QChar, so the original bytes 0xFF and 0xC3 can
    // still be recovered from the parsed string.
    EXPECT_EQ(files[4].toObject()["source"].toString(),
              QString("/in/bad") + QChar(0xDCFF) + QChar(0xDCC3) + QString(".epub"));
    EXPECT_EQ(files[0].toObject()["status"].toString(), "converted");
    // A converted book carries no "error" key, even though its reason field was filled in.
    EXPECT_FALSE(files[0].toObject().contains("error"));
    EXPECT_EQ(files[1].toObject()["status"].toString(), "failed");
    // The 1500 ms in each result come out as 1.5 seconds.
    EXPECT_DOUBLE_EQ(files[1].toObject()["seconds"].toDouble(), 1.5);
    EXPECT_EQ(summary["converted"].toInt(), 1);
    EXPECT_EQ(summary["failed"].toInt(), 4);

    // An empty list still gives a valid object, and the flag is carried through unchanged.
    EXPECT_TRUE(QJsonDocument::fromJson(QByteArray::fromStdString(JsonSummary({}, 0, true)))
                    .object()["interrupted"]
                    .toBool());
}

// The "converter" key appears only once a converter has been set on the result; Ours is written as
// "native".
TEST(BatchReportTest, JsonNamesTheConverterOnceOneRanAndStoppedBooksAsInterrupted) {
    const std::vector<BookResult> results = {
        {.source = "/in/a.epub", .status = BookStatus::Converted, .converter = BookConverter::Ours},
        {.source = "/in/b.epub",
         .status = BookStatus::Converted,
         .converter = BookConverter::Calibre},
        {.source = "/in/c.epub", .status = BookStatus::Stopped, .reason = "not started"},
    };
    const QJsonArray files =
        QJsonDocument::fromJson(QByteArray::fromStdString(JsonSummary(results, 1, true)))
            .object()["files"]
            .toArray();
    ASSERT_EQ(files.size(), 3);
    EXPECT_EQ(files[0].toObject()["converter"].toString(), "native");
    EXPECT_EQ(files[1].toObject()["converter"].toString(), "calibre");
    EXPECT_FALSE(files[2].toObject().contains("converter"));
    // A stopped book is reported as "interrupted", and its reason becomes the "error" value.
    EXPECT_EQ(files[2].toObject()["status"].toString(), "interrupted");
    EXPECT_EQ(files[2].toObject()["error"].toString(), "not started");
}

TEST(BatchReportTest, ClosingMessageAndReportCountEveryOutcome) {
    const std::vector<BookResult> results = {
        {.source = "/in/a.epub",
         .output = "/out/a.lit",
         .status = BookStatus::Converted,
         .converter = BookConverter::Calibre,
         .time = std::chrono::milliseconds(2340)},
        {.source = "/in/b.epub", .status = BookStatus::Failed, .reason = "damaged"},
        {.source = "/in/c.epub", .status = BookStatus::Stopped, .reason = "not started"},
    };
    const BatchCounts counts = CountResults(results);
    // 75 seconds is written as 1:15. The stopped and failed counts each get their own sentence,
    // and the failure sentence ends in a colon so the failure lines can follow it.
    EXPECT_EQ(DoneMessage(counts, 75),
              "Done.\n\n1 of 3 files converted in 1:15.\n1 file was not converted, because the "
              "batch was stopped.\n1 of 3 files could not be converted:");
    // 3725 seconds is 1 hour, 2 minutes and 5 seconds, so 1:02:05. A count of one takes the
    // singular "file", and the extra note follows after a blank line.
    EXPECT_EQ(DoneMessage({.books = 1, .converted = 1}, 3725, "A note."),
              "Done.\n\n1 of 1 file converted in 1:02:05.\n\nA note.");
    EXPECT_EQ(FailureLines(results), "/in/b.epub: damaged");
    // 2340 ms is shown to one decimal place as 2.3 s.
    EXPECT_EQ(BookOutcomeLine(results[0]), "converted by calibre: /out/a.lit (2.3 s)");
    EXPECT_EQ(BookOutcomeLine(results[1]), "failed: damaged");
    // A result with only a source set reads as waiting.
    EXPECT_EQ(BookOutcomeLine({.source = "/in/d.epub"}), "waiting");
    EXPECT_EQ(ReportText(results, 75),
              "1 of 3 files converted, 1 failed, 1 stopped, in 1:15.\n\n"
              "converted by calibre: /in/a.epub -> /out/a.lit (2.3 s)\n"
              "failed: /in/b.epub: damaged\n"
              "stopped: /in/c.epub: not started\n");
}

TEST(BatchReportTest, TheConverterIsToldByTheHandOffLine) {
    EXPECT_EQ(ConverterOf("Output saved to x.lit"), BookConverter::Ours);
    // Only the line that hands the book to calibre marks Calibre; any other output counts as the
    // program's own converter.
    EXPECT_EQ(ConverterOf("ebook-convert: the book holds TIFF; handing the book to calibre "
                          "(/usr/bin/ebook-convert)\nConverting..."),
              BookConverter::Calibre);
    EXPECT_EQ(StatusWord({.source = "x", .status = BookStatus::Waiting}), "waiting");
}

}  // namespace
}  // namespace vellumar
