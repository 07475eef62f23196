#include "fb/Transaction.h"

#include "fb/Attachment.h"
#include "fb/detail/Status.h"
#include "util/Exception.h"

namespace vestra::fb {

using detail::StatusVector;

namespace {

detail::ParamBlock TransactionBlock(TransactionKind kind) {
    detail::ParamBlock tpb(isc_tpb_version3);
    switch (kind) {
    case TransactionKind::ReadCommitted:
        tpb.Tag(isc_tpb_write).Tag(isc_tpb_read_committed).Tag(isc_tpb_rec_version);
        break;
    case TransactionKind::Snapshot:
        tpb.Tag(isc_tpb_write).Tag(isc_tpb_concurrency);
        break;
    case TransactionKind::ReadOnly:
        tpb.Tag(isc_tpb_read).Tag(isc_tpb_read_committed).Tag(isc_tpb_rec_version);
        break;
    }
    tpb.Tag(isc_tpb_nowait);
    return tpb;
}

} // namespace

Transaction::Transaction(Attachment &attachment, TransactionKind kind)
    : attachment_(attachment), kind_(kind) {}

Transaction::~Transaction() {
    if (Active()) {
        StatusVector status;
        isc_rollback_transaction(&status, &handle_);
    }
}

bool Transaction::Active() const noexcept {
    return handle_ != 0 && attachment_.Connected() && generation_ == attachment_.Generation();
}

void Transaction::Start() {
    if (Active()) {
        throw Exception("the transaction is already active");
    }
    handle_ = 0;
    lost_ = false;
    const auto tpb = TransactionBlock(kind_);
    StatusVector status;
    FB_API_HANDLE handle = 0;
    isc_start_transaction(&status, &handle, 1, attachment_.Handle(), static_cast<int>(tpb.Size()),
                          tpb.Data());
    status.Check();
    handle_ = handle;
    generation_ = attachment_.Generation();
}

void Transaction::Commit() {
    if (!Active()) {
        const bool lost = handle_ != 0 || lost_;
        handle_ = 0;
        lost_ = false;
        if (lost) {
            // The work went with the connection: never report it as committed.
            throw Exception("the transaction was lost with its connection");
        }
        return;
    }
    StatusVector status;
    isc_commit_transaction(&status, &handle_);
    status.Check();
    handle_ = 0;
}

void Transaction::CommitRetaining() {
    if (!Active()) {
        throw Exception("the transaction is not active");
    }
    StatusVector status;
    isc_commit_retaining(&status, &handle_);
    status.Check();
}

void Transaction::Rollback() {
    lost_ = false;
    if (!Active()) {
        handle_ = 0;
        return;
    }
    StatusVector status;
    isc_rollback_transaction(&status, &handle_);
    // A lost attachment leaves nothing to roll back; the handle is gone either way.
    handle_ = 0;
    status.Check();
}

void Transaction::Forget() noexcept {
    // A last try: while the connection still answers, an open transaction would keep the
    // attachment from detaching. On a lost connection the call fails at once.
    // Work of a started transaction is gone: its commit must fail, not find nothing to do.
    lost_ = lost_ || handle_ != 0;
    if (Active()) {
        StatusVector status;
        isc_rollback_transaction(&status, &handle_);
    }
    handle_ = 0;
}

} // namespace vestra::fb
