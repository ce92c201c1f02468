#include "platform/secrets/KeychainSecretStore.h"

#include "core/CommandFailure.h"

#include <QEventLoop>
#include <QString>
#include <QTimer>
#include <memory>
#include <qt6keychain/keychain.h>

namespace ds {

namespace {

struct LaterDelete {
    // A job that timed out may still get its keyring reply; let the event loop retire it.
    void operator()(QObject* object) const { object->deleteLater(); }
};

// Runs a job to its end or the timeout; false on timeout.
bool runJob(QKeychain::Job& job, std::chrono::milliseconds timeout) {
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(static_cast<int>(timeout.count()));
    job.start();
    if (!finished)
        loop.exec();
    // The job outlives this call when it timed out; it must not reach a dead loop.
    QObject::disconnect(&job, nullptr, &loop, nullptr);
    return finished;
}

template <typename JobType>
std::unique_ptr<JobType, LaterDelete> makeJob(const std::string& service, const std::string& name) {
    std::unique_ptr<JobType, LaterDelete> job(new JobType(QString::fromStdString(service)));
    job->setAutoDelete(false);
    job->setInsecureFallback(false); // never a plain-text file in place of the keyring
    job->setKey(QString::fromStdString(name));
    return job;
}

} // namespace

KeychainSecretStore::KeychainSecretStore(std::string service, std::chrono::milliseconds timeout)
    : service_(std::move(service)), timeout_(timeout) {}

SecretLookup KeychainSecretStore::read(const std::string& name) {
    const auto job = makeJob<QKeychain::ReadPasswordJob>(service_, name);
    if (!runJob(*job, timeout_))
        return {SecretLookup::Status::Unavailable, {}, "the keyring did not answer"};
    switch (job->error()) {
    case QKeychain::NoError:
        return {SecretLookup::Status::Found, job->textData().toStdString(), {}};
    case QKeychain::EntryNotFound:
        return {SecretLookup::Status::Missing, {}, {}};
    default:
        return {SecretLookup::Status::Unavailable, {}, job->errorString().toStdString()};
    }
}

void KeychainSecretStore::write(const std::string& name, const std::string& value) {
    const auto job = makeJob<QKeychain::WritePasswordJob>(service_, name);
    job->setTextData(QString::fromStdString(value));
    if (!runJob(*job, timeout_))
        throw CommandFailure(name + " not stored: the keyring did not answer");
    if (job->error() != QKeychain::NoError)
        throw CommandFailure(name + " not stored: " + job->errorString().toStdString());
}

} // namespace ds
