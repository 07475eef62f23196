#pragma once
#include "hj19/SisanRows.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vestra {

class TXmlSaveDoc;
class TXmlFragment;

// The element names of a kind: its form node, its row node, and the element closing its form
// (LEASE_OTHER for the lease kind, IKKATU_TOUKI for the lump-sum kind, else empty).
std::string FormNodeName(int kind);
std::string LineNodeName(int kind);
std::string ClosingNodeName(int kind);

// Where the builder's schedules go, in the file's order: for each kind that has rows, Begin,
// its rows as they are read, then End with its totals. A kind without rows is never begun.
// A sink's exceptions stop the builder; EXmlFileError passes through it unchanged, any other is
// reported as the builder's own failure.
class IScheduleSink {
public:
    virtual ~IScheduleSink() = default;
    virtual void BeginSchedule(int kind) = 0;
    // line counts from 1 in each kind; cells are the finished texts (UTF-8) in column order;
    // names holds the name cells with their code page 932 bytes, for a sink that writes them.
    virtual void Row(int kind, std::size_t line, const TScheduleRow &cells,
                     const TNameCuts &names) = 0;
    // totals: the IKKATU_TOUKI values for the lump-sum kind, else empty.
    virtual void EndSchedule(int kind, const std::vector<std::string> &totals) = 0;
};

// The schedules as the DATA node of the intermediate file. DATA is begun at construction, so
// everything of the document before it is written then; each kind's rows follow as they come.
class TScheduleXmlSink : public IScheduleSink {
public:
    explicit TScheduleXmlSink(TXmlSaveDoc &doc);

    void BeginSchedule(int kind) override;
    void Row(int kind, std::size_t line, const TScheduleRow &cells,
             const TNameCuts &names) override;
    void EndSchedule(int kind, const std::vector<std::string> &totals) override;

private:
    TXmlSaveDoc &doc_;
    TXmlFragment *rows_ = nullptr; // the kind being written
    std::uint16_t shape_ = 0;
};

} // namespace vestra
