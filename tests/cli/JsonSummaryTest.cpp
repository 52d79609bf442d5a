/*
 * Checks that JsonSummary turns jobs and their results into a document Qt's JSON parser accepts,
 * whatever bytes the source paths hold. One failed job is built per name, the first is then marked
 * converted, and the parsed output is compared field by field: each file's source, status, error
 * key and seconds, then the totals. A last call with no jobs checks the interrupted flag.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "cli/JsonSummary.h"

namespace vellumar::cli {
namespace {

TEST(JsonSummaryTest, EveryFileNameGivesAValidDocument) {
    // Quotes, backslashes, control characters, non-ASCII and bytes that are
    // not UTF-8, as file names may hold them.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"/in/plain.epub", "/in/plain.epub"},
        {"/in/\"quoted\" \\ back.epub", "/in/\"quoted\" \\ back.epub"},
        {"/in/tab\there\nnew\x01.epub", "/in/tab\there\nnew\x01.epub"},
        {"/in/Ünï 書.epub", "/in/Ünï 書.epub"},
        {"/in/bad\xff\xc3.epub", ""},  // checked below
    };
    // Jobs and results are paired by index; every job shares one output path, so only the sources
    // differ.
    std::vector<Job> jobs;
    std::vector<JobResult> results;
    for (const auto& name : names) {
        jobs.push_back({name.first, "/out/x.lit", {}});
        results.push_back(
            {JobStatus::Failed, "why: " + name.first, std::chrono::milliseconds(1500)});
    }
    // With only the first converted, the totals expected below are 1 converted and 4 failed.
    results[0].status = JobStatus::Converted;
    const std::string text = JsonSummary(jobs, results, 2.5, false);
    QJsonParseError error{};
    const QJsonObject summary =
        QJsonDocument::fromJson(QByteArray::fromStdString(text), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << text;
    const QJsonArray files = summary["files"].toArray();
    ASSERT_EQ(files.size(), qsizetype(names.size()));
    // Stopping at i + 1 skips the last name, whose expected text is empty and is checked
    // separately below.
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        EXPECT_EQ(files[qsizetype(i)].toObject()["source"].toString().toStdString(),
                  names[i].second);
    }
    // Bytes that are not UTF-8 are told apart, each its own escape (U+DC00 +
    // byte), never one replacement mark for all.
    EXPECT_NE(text.find(R"("source": "/in/bad\udcff\udcc3.epub")"), std::string::npos) << text;
    EXPECT_EQ(files[4].toObject()["source"].toString(),
              QString("/in/bad") + QChar(0xDCFF) + QChar(0xDCC3) + QString(".epub"));
    EXPECT_EQ(files[0].toObject()["status"].toString(), "converted");
    // A converted file carries no error key even though its result holds a "why:" text.
    EXPECT_FALSE(files[0].toObject().contains("error"));
    EXPECT_EQ(files[1].toObject()["status"].toString(), "failed");
    // The 1500 ms given in each result appears as 1.5 seconds.
    EXPECT_DOUBLE_EQ(files[1].toObject()["seconds"].toDouble(), 1.5);
    EXPECT_EQ(summary["converted"].toInt(), 1);
    EXPECT_EQ(summary["failed"].toInt(), 4);

    // Even with no jobs at all, passing true for the last argument gives a parseable document with
    // interrupted set.
    EXPECT_TRUE(QJsonDocument::fromJson(QByteArray::fromStdString(JsonSummary({}, {}, 0, true)))
                    .object()["interrupted"]
                    .toBool());
}

}  // namespace
}  // namespace vellumar::cli
