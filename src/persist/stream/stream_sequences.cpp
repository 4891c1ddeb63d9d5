/*
 * Moves lists of numbers, matrices and byte lists to and from tagged stream items in which the
 * count or shape comes before the elements. Writing hands both to WriteItem in one call. Reading
 * finds the item by its tag, checks the count against the item's length, and then takes the
 * elements; the check comes first because memory is sized from that count. The vector and table
 * functions go through the templates in the header, which call back into the two detail functions
 * here.
 */
#include "persist/stream/stream_sequences.h"

#include "numeric/dense_matrix.h"

namespace qvl::cal {
namespace {

bool ReadMatrix(CExchangeStream& stream, CDenseMatrix& matrix, StreamTag tag) {
  const std::optional<int64_t> length = stream.FindItem(tag);
  if (!length)
    return false;
  // The item's length includes the two shape fields. A 2 by 3 matrix leaves 48 bytes here, and 48
  // / 2 / 3 = 8 passes the test below. A field that cannot be read becomes -1 and is refused as a
  // negative shape.
  const int64_t elementBytes = *length - 2 * stream.fieldWidth();
  const int64_t rows = stream.ReadField().value_or(-1);
  const int64_t columns = stream.ReadField().value_or(-1);
  // Divided one dimension at a time, which floors to the same quotient as the product without overflowing.
  // A negative shape would be sized as a huge one.
  if (rows < 0 || columns < 0 ||
      (rows > 0 && columns > 0 && elementBytes / rows / columns != sizeof(double))) {
    stream.SetError(StreamError::BadLength);
    return false;
  }
  matrix.SetMatrixSize(rows, columns);
  return stream.Read(matrix.Elements().data(), matrix.Elements().size_bytes());
}

}  // namespace

bool detail::WriteCountedItem(CExchangeStream& stream, const void* elements, int64_t count,
                              int64_t elementSize, StreamTag tag, StreamDirection direction) {
  return stream.WriteItem(tag, {count}, elements, count * elementSize, direction);
}

std::optional<int64_t> detail::FindCountedItem(CExchangeStream& stream, int64_t elementSize, StreamTag tag) {
  const std::optional<int64_t> length = stream.FindItem(tag);
  if (!length)
    return std::nullopt;
  const int64_t elementBytes = *length - stream.fieldWidth();
  // For 8-byte elements a count of 3 passes with 24 to 26 bytes, since the quotient is floored;
  // with fewer, the elements would run past the item. A count of 0 is accepted whatever the
  // length.
  const int64_t count = stream.ReadField().value_or(-1);
  // A negative count can give the right quotient with a length shorter than the count field.
  if (count == 0 || (count > 0 && elementBytes / count == elementSize))
    return count;
  stream.SetError(StreamError::BadLength);
  return std::nullopt;
}

bool StreamDoubleArray(CExchangeStream& stream, std::vector<double>& values, StreamTag tag) {
  return StreamVector(stream, values, tag);
}

bool StreamDoubleTable(CExchangeStream& stream, CTable1D<double>& table, StreamTag tag) {
  return StreamTable(stream, table, tag);
}

bool WriteDoubleArray(CExchangeStream& stream, std::span<const double> values, StreamTag tag) {
  const StreamDirection direction = stream.Resolve(StreamDirection::OwnMode);
  return direction != StreamDirection::Read &&
         detail::WriteCountedItem(stream, values.data(), std::ssize(values), sizeof(double), tag, direction);
}

std::optional<std::vector<double>> ReadDoubleArray(CExchangeStream& stream, StreamTag tag) {
  std::vector<double> values;
  // On a stream that writes or sizes, StreamVector would put out the empty vector and succeed, so
  // the mode is tested first.
  if (stream.Resolve(StreamDirection::OwnMode) == StreamDirection::Read && StreamVector(stream, values, tag))
    return values;
  return std::nullopt;
}

bool StreamInt32Array(CExchangeStream& stream, std::vector<int32_t>& values, StreamTag tag,
                      StreamDirection direction) {
  return detail::StreamWidenedList(stream, values, tag, direction);
}

bool StreamInt64Array(CExchangeStream& stream, std::vector<int64_t>& values, StreamTag tag,
                      StreamDirection direction) {
  return detail::StreamWidenedList(stream, values, tag, direction);
}

bool StreamMatrix(CExchangeStream& stream, CDenseMatrix& matrix, StreamTag tag, StreamDirection direction) {
  if (stream.Resolve(direction) != StreamDirection::Read) {
    const std::span<const double> elements = matrix.Elements();
    return stream.WriteItem(tag, {matrix.rows(), matrix.cols()}, elements.data(), elements.size_bytes(),
                            direction);
  }
  if (ReadMatrix(stream, matrix, tag))
    return true;
  // ReadMatrix may have resized the matrix before its last read failed, so the partial result is
  // dropped.
  matrix = {};
  return false;
}

std::optional<std::span<const std::byte>> BorrowByteArray(CExchangeStream& stream, StreamTag tag) {
  const std::optional<int64_t> count = detail::FindCountedItem(stream, 1, tag);
  // FindCountedItem has left the stream on the first element, so the cursor is the start of the
  // list.
  if (!count || stream.GetCursor() == nullptr)
    return std::nullopt;
  return std::span(stream.GetCursor(), *count);
}

}  // namespace qvl::cal
