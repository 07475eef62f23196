#include "hj19/ScheduleSink.h"

#include "XMLSaveDoc/XmlSaveDoc.h"

#include <charconv>

namespace vestra {

namespace {

const char *const kFormNodes[ScheduleKindCount] = {"HJK160119", "HJK160219", "HJK160419",
                                                   "HJK160619", "HJK160719", "HJK160819"};
const char *const kLineNodes[ScheduleKindCount] = {"TEIGAKU_MEISAI_19", "TEIRITU_MEISAI_19",
                                                   "LEASE_MEISAI",      "KINTOUSHOUKYAKU_MEISAI",
                                                   "SHOUGAKU_MEISAI",   "IKKATU_MEISAI"};

std::size_t Index(int kind) {
    return static_cast<std::size_t>(kind - 1);
}

} // namespace

std::string FormNodeName(int kind) {
    return kFormNodes[Index(kind)];
}

std::string LineNodeName(int kind) {
    return kLineNodes[Index(kind)];
}

std::string ClosingNodeName(int kind) {
    if (kind == skLease)
        return "LEASE_OTHER";
    if (kind == skIkkatu)
        return "IKKATU_TOUKI";
    return "";
}

TScheduleXmlSink::TScheduleXmlSink(TXmlSaveDoc &doc) : doc_(doc) {
    doc_.BeginStreamedNode(nullptr, "DATA");
}

void TScheduleXmlSink::BeginSchedule(int kind) {
    rows_ = &doc_.StreamedFragment();
    shape_ = rows_->Shape(LineNodeName(kind), "line", RowElementNames(kind));
    rows_->Open(rows_->Tag(FormNodeName(kind)));
}

void TScheduleXmlSink::Row(int, std::size_t line, const TScheduleRow &cells,
                           const TNameCuts &names) {
    char number[24];
    const auto end = std::to_chars(number, number + sizeof number, line).ptr;
    rows_->Row(shape_, std::string_view(number, static_cast<std::size_t>(end - number)), cells,
               names.Items());
}

void TScheduleXmlSink::EndSchedule(int kind, const std::vector<std::string> &totals) {
    doc_.EndStreamedFragment(*rows_);
    rows_ = nullptr;
    // The closing elements in a fragment of their own: the rows' names were fixed when their
    // first block went to the file.
    TXmlFragment &tail = doc_.StreamedFragment();
    if (const std::string closing = ClosingNodeName(kind); !closing.empty()) {
        const TXmlFragment::TagId other = tail.Tag(closing);
        tail.Open(other);
        if (kind == skLease) {
            tail.Text(tail.Tag("LEASE_BIKOU_UP"), "");
            tail.Text(tail.Tag("LEASE_BIKOU_DW"), "");
        } else {
            const std::vector<std::string> &names = IkkatuTotalsNames();
            for (std::size_t c = 0; c < names.size() && c < totals.size(); ++c)
                tail.Text(tail.Tag(names[c]), totals[c]);
        }
        tail.Close(other);
    }
    tail.Close(tail.Tag(FormNodeName(kind)));
    doc_.EndStreamedFragment(tail);
}

} // namespace vestra
