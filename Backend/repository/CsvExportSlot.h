// The repository's one CSV export job and its route "^exportCSV$" (devices/local/exportCSV): POST starts a
// job (409-001 while one runs), GET answers its status, DELETE cancels and releases it (404-013 "CSV
// Export" without a job). A job's thread shares the job, so a released job lives until its thread ends;
// shutdown cancels every job and waits for the threads.
#pragma once

#include "Backend/ApiCallHandler.h"
#include "Backend/storage/CSVExport.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Quennix
{

class CsvExportSlot
{
public:
    explicit CsvExportSlot(CSVExport::StreamFinder findStream) : findStream_(std::move(findStream)) {}
    ~CsvExportSlot() { shutdown(); }
    CsvExportSlot(const CsvExportSlot&) = delete;
    CsvExportSlot& operator=(const CsvExportSlot&) = delete;

    void handle(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    void shutdown();

private:
    struct Run
    {
        std::shared_ptr<CSVExport> job;
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };

    // Joins the threads that have ended.
    void reap();

    const CSVExport::StreamFinder findStream_;
    std::mutex lock_;
    std::shared_ptr<CSVExport> job_;
    std::vector<Run> runs_;
};

} // namespace Quennix
