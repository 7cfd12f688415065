/*
 * Lays rows out in aligned columns. Add splits each cell into its lines and stores one row per
 * line. Print widens the per-column maxima with the pending rows and the headings, then writes the
 * heading once, followed by every pending row padded by display width. max_sizes_ survives each
 * Print, so later batches use at least the earlier widths.
 */
#include "sdk/terminal/table.h"

#include <algorithm>

#include "sdk/terminal/color.h"
#include "sdk/terminal/safe_text.h"
#include "sdk/terminal/width.h"

namespace sdk::terminal {

namespace {

// The lines of a cell, each made safe for the terminal.
std::vector<std::string> SplitLines(const std::string& cell) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    // A trailing "\n" leaves an empty last line, and an empty cell gives one empty line.
    size_t nl = cell.find('\n', start);
    if (nl == std::string::npos) {
      lines.push_back(SafeText(cell.substr(start), TextShape::kLine));
      return lines;
    }
    lines.push_back(SafeText(cell.substr(start, nl - start), TextShape::kLine));
    start = nl + 1;
  }
}

}  // namespace

void Table::AddOneLine(const std::vector<std::string>& cells) {
  std::vector<std::string> lines;
  lines.reserve(cells.size());
  // The line breaks are replaced before Add sees the cell, so Add's split finds none and the row
  // stays one line high.
  for (const std::string& cell : cells) lines.push_back(SafeText(cell, TextShape::kLine));
  Add(lines);
}

PrintableTable::PrintableTable(std::ostream& writer, std::vector<std::string> headers)
    : writer_(writer), headers_(std::move(headers)), max_sizes_(headers_.size(), 0) {}

void PrintableTable::Add(const std::vector<std::string>& cells) {
  // A row never reaches past the columns the headings define.
  size_t count = std::min(cells.size(), headers_.size());
  // With no cells or no headings nothing is stored.
  if (count == 0) return;
  std::vector<std::vector<std::string>> split;
  size_t height = 0;
  for (size_t c = 0; c < count; ++c) {
    split.push_back(SplitLines(cells[c]));
    height = std::max(height, split.back().size());
  }
  for (size_t line = 0; line < height; ++line) {
    std::vector<std::string> row;
    row.reserve(count);
    // Example: cells {"a\nb", "c"} become the rows {"a", "c"} and {"b", ""}.
    for (const auto& lines : split) row.push_back(line < lines.size() ? lines[line] : "");
    rows_.push_back(std::move(row));
  }
}

void PrintableTable::Print() {
  auto grow = [&](const std::vector<std::string>& row) {
    for (size_t c = 0; c < row.size(); ++c)
      max_sizes_[c] = std::max(max_sizes_[c], DisplayWidth(row[c]));
  };
  for (const auto& row : rows_) grow(row);
  // The headings are measured too, so a column is never narrower than its heading.
  grow(headers_);
  if (!header_printed_) {
    PrintRow(headers_, true);
    header_printed_ = true;
  }
  for (const auto& row : rows_) PrintRow(row, false);
  rows_.clear();
}

void PrintableTable::PrintRow(const std::vector<std::string>& row, bool is_header) {
  std::string line;
  for (size_t c = 0; c < row.size(); ++c) {
    std::string cell = row[c];
    if (is_header)
      cell = HeaderColor(cell);
    else if (c == 0)
      cell = TableContentHeaderColor(cell);
    line += cell;
    // The last column gets no filler, only the separator.
    if (c + 1 < headers_.size())
      line.append(static_cast<size_t>(max_sizes_[c] - DisplayWidth(row[c])), ' ');
    line += "   ";
  }
  line += '\n';
  writer_ << line;
  writer_.flush();
}

std::unique_ptr<Table> NewTable(std::ostream& writer, std::vector<std::string> headers) {
  return std::make_unique<PrintableTable>(writer, std::move(headers));
}

}  // namespace sdk::terminal
