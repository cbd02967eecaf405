#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

// Completes when the first of several results settles the race; see Utils::anyOk.
class AnyOkLatch : public QObject {
    Q_OBJECT
signals:
    void settled();
};

class Utils {
public:
    // A byte count as "1.50 KB" and the like; anything that is not a number gives "0KB".
    static QString GetSizeStr(const QVariant& bytes);
    // "HH:MM:SS"; hours are not wrapped at 24.
    static QString FormatDuration(std::chrono::milliseconds duration);
    // The icon name for a file extension (lower case, without the dot).
    static QString getIcon(const QString& extension);
    // The folder "downloads" in the user's documents folder, created when missing; throws
    // std::runtime_error when it cannot be created.
    static QString getDefaultSavePath();

    // The first input to succeed wins; fails only when every input failed, with the error of
    // the one that failed last. No inputs at all fail at once.
    template <class T>
    static QCoro::Task<T> anyOk(std::vector<QCoro::Task<T>> inputs);
};

template <class T>
QCoro::Task<T> Utils::anyOk(std::vector<QCoro::Task<T>> inputs) {
    if (inputs.empty()) throw std::invalid_argument("anyOk: no results to wait for");
    struct State {
        AnyOkLatch latch;
        std::optional<T> value;
        std::exception_ptr lastError;
        size_t failures = 0;
        size_t total = 0;
        bool done = false;
    };
    auto state = std::make_shared<State>();
    state->total = inputs.size();
    auto watch = [](QCoro::Task<T> input, std::shared_ptr<State> s) -> QCoro::Task<> {
        try {
            T value = co_await std::move(input);
            if (s->done) co_return;
            s->value = std::move(value);
            s->done = true;
            emit s->latch.settled();
        } catch (...) {
            s->lastError = std::current_exception();
            if (++s->failures == s->total && !s->done) {
                s->done = true;
                emit s->latch.settled();
            }
        }
    };
    for (auto& input : inputs) watch(std::move(input), state);
    if (!state->done) co_await qCoro(&state->latch, &AnyOkLatch::settled);
    if (state->value) co_return std::move(*state->value);
    std::rethrow_exception(state->lastError);
}
