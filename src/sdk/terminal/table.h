// Aligned text tables: a heading line and rows, each column as wide as its
// widest entry in display cells (colour sequences and East Asian widths taken
// into account, see width.h). Every cell line is written through SafeText, so
// control characters from outside show as U+FFFD and count in the width.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace sdk::terminal {

class Table {
 public:
  virtual ~Table() = default;
  // Adds one row; a cell holding "\n" spreads over several lines. Cells past
  // the number of headings are cut. Nothing is printed.
  virtual void Add(const std::vector<std::string>& cells) = 0;
  // Adds one row of single-line cells, as values from outside are: a line
  // break inside a cell shows as U+FFFD instead of starting a new line.
  void AddOneLine(const std::vector<std::string>& cells);
  // Prints the heading line (the first time only) and the rows added since the
  // last Print, and forgets them.
  virtual void Print() = 0;

  template <class... Cells>
  void Add(const Cells&... cells) {
    Add(std::vector<std::string>{std::string(cells)...});
  }
};

// The standard table: writes to `writer`, which must outlive it. Column widths
// only grow, and survive from one Print to the next.
class PrintableTable : public Table {
 public:
  PrintableTable(std::ostream& writer, std::vector<std::string> headers);
  using Table::Add;
  void Add(const std::vector<std::string>& cells) override;
  void Print() override;

 private:
  void PrintRow(const std::vector<std::string>& row, bool is_header);
  std::ostream& writer_;
  std::vector<std::string> headers_;
  bool header_printed_ = false;
  std::vector<int> max_sizes_;
  std::vector<std::vector<std::string>> rows_;
};

std::unique_ptr<Table> NewTable(std::ostream& writer, std::vector<std::string> headers);

}  // namespace sdk::terminal
