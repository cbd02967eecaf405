// One task's torrent in the session. Until its metadata is known (a task made without a
// resolve of this run), a worker fetches it and adds the torrent then.
#pragma once

#include <memory>

#include "Backend.h"

namespace dlengine::bt {

class BtSession;

class BtTransfer final : public Transfer {
public:
    BtTransfer(std::shared_ptr<BtSession> session, const TransferSpec& spec);
    ~BtTransfer() override;
    BtTransfer(const BtTransfer&) = delete;
    BtTransfer& operator=(const BtTransfer&) = delete;

    void start() override;
    void pause() override;
    TransferProgress progress() override;
    std::optional<std::string> state() override;
    void remove(bool withFiles) override;

private:
    struct Core;
    std::shared_ptr<BtSession> session_;
    std::shared_ptr<Core> core_;
};

}  // namespace dlengine::bt
