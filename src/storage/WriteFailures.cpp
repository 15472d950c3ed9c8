/*
 * Holds one process-wide write-failure listener behind a mutex. ReportWriteFailure copies the
 * shared pointer under the lock and then calls the listener with the lock released.
 */
#include "storage/WriteFailures.h"

#include <memory>
#include <mutex>
#include <utility>

namespace keyvane::storage {

namespace {

std::mutex& listenerMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<WriteFailureListener>& listenerSlot()
{
    static std::shared_ptr<WriteFailureListener> listener;
    return listener;
}

} // namespace

void SetWriteFailureListener(WriteFailureListener listener)
{
    std::lock_guard lock(listenerMutex());
    // An empty function clears the slot, so later reports do nothing.
    listenerSlot() = listener ? std::make_shared<WriteFailureListener>(std::move(listener)) : nullptr;
}

void ReportWriteFailure(const std::filesystem::path& path, const std::error_code& error)
{
    std::shared_ptr<WriteFailureListener> listener;
    {
        std::lock_guard lock(listenerMutex());
        listener = listenerSlot();
    }
    // The call runs outside the lock, so a listener that reports or sets a listener itself does
    // not deadlock.
    if (listener) {
        (*listener)(path, error);
    }
}

} // namespace keyvane::storage
