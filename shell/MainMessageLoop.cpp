/*
 * Wraps an io_context as the main thread's task queue: PostTask adds from whichever thread calls
 * it, and Run executes the tasks on its own thread. The work guard keeps Run waiting while the
 * queue is empty, until the task posted by Quit ends it.
 */
#include "shell/MainMessageLoop.h"

#include <boost/asio/post.hpp>

#include <atomic>

namespace client
{

namespace
{
std::atomic<MainMessageLoop*> current{nullptr};
}

MainMessageLoop::MainMessageLoop() : thread_(std::this_thread::get_id())
{
    work_.emplace(context_.get_executor());
    current = this;
}

MainMessageLoop::~MainMessageLoop()
{
    MainMessageLoop* self = this;
    // Clears the pointer only while it still names this loop, so a loop registered later stays
    // reachable.
    current.compare_exchange_strong(self, nullptr);
}

MainMessageLoop* MainMessageLoop::Get()
{
    return current;
}

int MainMessageLoop::Run()
{
    thread_ = std::this_thread::get_id();
    context_.run();
    return exitCode_;
}

void MainMessageLoop::Quit(int exitCode)
{
    // Quitting is itself a task: those posted earlier run first, and the exit code is written on
    // the loop's thread, before Run returns it.
    PostTask(
        [this, exitCode]
        {
            exitCode_ = exitCode;
            work_.reset();
            context_.stop();
        });
}

void MainMessageLoop::PostTask(std::function<void()> task)
{
    boost::asio::post(context_, std::move(task));
}

} // namespace client
