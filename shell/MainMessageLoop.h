// The main thread's task loop: client hooks, window events and the close handshake run here, in the
// order they were posted, whichever thread posted them.
#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <functional>
#include <optional>
#include <thread>

namespace client
{

class MainMessageLoop
{
public:
    MainMessageLoop();
    ~MainMessageLoop();
    MainMessageLoop(const MainMessageLoop&) = delete;
    MainMessageLoop& operator=(const MainMessageLoop&) = delete;

    // The loop of this process while one exists, else null.
    static MainMessageLoop* Get();

    // Runs tasks on the calling thread until Quit; returns Quit's code.
    int Run();
    void Quit(int exitCode = 0);
    void PostTask(std::function<void()> task);
    bool IsOnMainThread() const { return std::this_thread::get_id() == thread_; }

    boost::asio::io_context& context() { return context_; }

private:
    boost::asio::io_context context_;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
    std::thread::id thread_;
    int exitCode_ = 0;
};

} // namespace client
