#pragma once
#include <cstdint>

namespace vestra::fb {

class Attachment;

enum class TransactionKind {
    // "read_committed", "rec_version", "nowait": read-write, sees the latest committed
    // version of each record, fails at once on a lock conflict.
    ReadCommitted,
    // "concurrency", "nowait": read-write snapshot.
    Snapshot,
    // "read", "read_committed", "rec_version": read-only; Firebird needs no bookkeeping for it
    // (used to prepare statements outside the caller's transaction).
    ReadOnly,
};

// A transaction on one attachment. The destructor rolls back an active transaction.
class Transaction {
public:
    explicit Transaction(Attachment &attachment,
                         TransactionKind kind = TransactionKind::ReadCommitted);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    // All throw FbError. Start on an active transaction throws vestra::Exception.
    void Start();
    void Commit();
    void CommitRetaining();
    void Rollback();
    // Drops the transaction whatever happens (the attachment is lost): a rollback is tried,
    // its failure ignored; never throws. A Commit before the next Start then throws, as the
    // work is gone.
    void Forget() noexcept;

    // False also when the attachment was detached or re-attached since Start.
    bool Active() const noexcept;
    TransactionKind Kind() const noexcept { return kind_; }
    Attachment &Database() const noexcept { return attachment_; }
    std::uint32_t *Handle() noexcept { return &handle_; }

private:
    Attachment &attachment_;
    TransactionKind kind_;
    std::uint32_t handle_ = 0;
    std::uint64_t generation_ = 0;
    bool lost_ = false; // forgotten while started: the next Commit fails
};

} // namespace vestra::fb
