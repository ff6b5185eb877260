/*
 * Runs each CSV export on a thread of its own while requests start, watch and cancel it. handle
 * keeps the current job in job_ and the started threads, each with its job, in runs_; lock_ guards
 * both. Releasing a job clears job_ alone: its entry in runs_ stays until reap or shutdown has
 * joined the thread.
 */
#include "Backend/repository/CsvExportSlot.h"

#include "Backend/FileDialogs.h"
#include "Backend/RequestParams.h"
#include "Backend/Utils.h"

namespace Quennix
{

namespace
{

bool running(const CSVExport& job)
{
    const CSVExport::Status status = job.status();
    // A job that is still initializing counts as running, so a second POST is refused even before
    // the first has begun to write.
    return status == CSVExport::notComplete || status == CSVExport::initializing;
}

} // namespace

void CsvExportSlot::handle(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    std::lock_guard lock(lock_);
    switch (getHttpMethod(request.GetMethod()))
    {
    case HttpMethod::Get:
        requireNoBody(request);
        if (!job_)
            throw ApiCallHandler::Error_NotInProgress("CSV Export");
        job_->writeStatus(reply);
        return;
    case HttpMethod::Post:
    {
        if (job_ && running(*job_))
            throw ApiCallHandler::Error_AlreadyInProgress();
        reap();
        Xdr body(request);
        std::shared_ptr<CSVExport> job;
        try
        {
            // Only where the user chose to save.
            job = std::make_shared<CSVExport>(body, findStream_, requireChosenSavePath);
        }
        catch (const CSVExport::InvalidFileName& error)
        {
            throw ApiCallHandler::Error_Unknown(error.what());
        }
        catch (const InvalidSavePath& error)
        {
            throw ApiCallHandler::Error_Unknown(error.what());
        }
        // Replaced only once construction has succeeded, so a refused file name or path leaves the
        // previous job and its status in place.
        job_ = job;
        job_->writeStatus(reply);
        auto ended = std::make_shared<std::atomic<bool>>(false);
        std::thread thread(
            [job, ended]
            {
                setThreadName("Quennix: CSV export");
                job->writeFile();
                *ended = true;
            });
        runs_.push_back({std::move(job), std::move(thread), std::move(ended)});
        return;
    }
    case HttpMethod::Delete:
        requireNoBody(request);
        if (!job_)
            throw ApiCallHandler::Error_NotInProgress("CSV Export");
        job_->cancel();
        job_->writeStatus(reply);
        job_.reset();
        return;
    default:
        throw ApiCallHandler::Error_HttpMethodNotAllowed(request.GetMethod());
    }
}

void CsvExportSlot::reap()
{
    std::erase_if(runs_,
                  [](Run& run)
                  {
                      if (!*run.ended)
                          return false;
                      // Setting ended is the thread's last statement, so this join is short even
                      // under lock_. Erasing a std::thread that is still joinable would terminate
                      // the process.
                      run.thread.join();
                      return true;
                  });
}

void CsvExportSlot::shutdown()
{
    // Taken out under the lock but joined outside it, so requests need not wait for the joins. A
    // second call finds an empty list.
    std::vector<Run> runs;
    {
        std::lock_guard lock(lock_);
        runs.swap(runs_);
        job_.reset();
    }
    for (Run& run : runs)
    {
        run.job->cancel();
        if (run.thread.joinable())
            run.thread.join();
    }
}

} // namespace Quennix
