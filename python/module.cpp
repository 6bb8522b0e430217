// The Python module ov_query_id: the engine behind the tool, with the
// batch calls running without the interpreter lock.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "engine/engine.h"
#include "engine/tags_text.h"
#include "logs/options.h"
#include "logs/reader.h"

namespace py = pybind11;

namespace {

using ov::engine::Digester;
using ov::engine::Engine;

// What one query gives, as the module hands it out.
struct Result {
  uint64_t id = 0;
  std::string verb;
  std::string digest;
  std::vector<std::pair<std::string, std::string>> tags;
  std::string tagsText;
};

py::object decoded(const std::string& bytes) {
  // Digests are ASCII in the SQL modes; a Redis digest keeps the bytes it
  // was given, which surrogateescape carries through unchanged.
  PyObject* text = PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()),
                                        "surrogateescape");
  if (text == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(text);
}

// The bytes of a str (as UTF-8) or of a bytes-like object, without a copy
// while the object lives.
std::string_view bytesOf(const py::handle& obj) {
  PyObject* o = obj.ptr();
  if (PyUnicode_Check(o)) {
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(o, &size);
    if (data == nullptr) throw py::error_already_set();
    return std::string_view(data, static_cast<size_t>(size));
  }
  if (PyBytes_Check(o)) return std::string_view(PyBytes_AS_STRING(o), PyBytes_GET_SIZE(o));
  if (PyByteArray_Check(o))
    return std::string_view(PyByteArray_AS_STRING(o), PyByteArray_GET_SIZE(o));
  throw py::type_error(std::string("a query text must be str or bytes, not ") +
                       Py_TYPE(o)->tp_name);
}

// An option value as the tool's command line would spell it.
std::string optionText(const std::string& name, const py::handle& value) {
  if (PyBool_Check(value.ptr())) return value.ptr() == Py_True ? "true" : "false";
  if (PyLong_Check(value.ptr())) return py::str(value);
  if (PyUnicode_Check(value.ptr()) || PyBytes_Check(value.ptr()))
    return std::string(bytesOf(value));
  if (PyList_Check(value.ptr()) || PyTuple_Check(value.ptr())) {
    std::string out;
    bool first = true;
    for (const py::handle item : value) {
      if (!first) out.push_back(',');
      first = false;
      out.append(bytesOf(item));
    }
    return out;
  }
  throw py::type_error("option " + name + ": expected str, bytes, int, bool or a list of str, not " +
                       Py_TYPE(value.ptr())->tp_name);
}

// A module imported only when a call needs it, with a message that says
// which call needs it and how to get it.
py::object importFor(const char* module, const char* what) {
  try {
    return py::module_::import(module);
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_ImportError)) throw;
    const std::string message = std::string(what) + " needs " + module +
                                ", which cannot be imported here: install it (Debian: apt-get install python3-" +
                                module + "; pip: pip install " + module + ")";
    py::raise_from(e, PyExc_ImportError, message.c_str());
    throw py::error_already_set();
  }
}

// A module the caller has already imported, or None: texts that are numpy
// arrays or pandas objects exist only once their module is loaded, so
// looking for them never imports anything.
py::object loadedModule(const char* name) {
  PyObject* module = PyImport_GetModule(py::str(name).ptr());
  if (module == nullptr) {
    if (PyErr_Occurred()) throw py::error_already_set();
    return py::none();
  }
  return py::reinterpret_steal<py::object>(module);
}

bool isPandasContainer(const py::handle& texts, const py::object& pandas) {
  if (pandas.is_none()) return false;
  const py::object extensionArray = pandas.attr("api").attr("extensions").attr("ExtensionArray");
  return py::isinstance(texts, pandas.attr("Series")) || py::isinstance(texts, pandas.attr("Index")) ||
         py::isinstance(texts, extensionArray);
}

// A buffer view released on every path.
class BufferView {
 public:
  BufferView(const py::handle& obj, int flags) {
    if (PyObject_GetBuffer(obj.ptr(), &view_, flags) != 0) throw py::error_already_set();
  }
  ~BufferView() { PyBuffer_Release(&view_); }
  BufferView(const BufferView&) = delete;
  BufferView& operator=(const BufferView&) = delete;
  const Py_buffer* operator->() const { return &view_; }

 private:
  Py_buffer view_{};
};

// UTF-8 of code points; false at a surrogate or a value past U+10FFFF,
// which have no UTF-8 form.
bool appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    if (cp >= 0xD800 && cp <= 0xDFFF) return false;
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x110000) {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    return false;
  }
  return true;
}

class PyEngine {
 public:
  PyEngine(const std::string& mode, const py::kwargs& kwargs) {
    options_.emplace_back("mode", mode);
    for (const auto& [key, value] : kwargs) {
      std::string name = py::str(key);
      for (char& c : name)
        if (c == '_') c = '-';
      options_.emplace_back(name, optionText(name, value));
    }
    build();
  }

  explicit PyEngine(ov::engine::OptionList options) : options_(std::move(options)) { build(); }

  const ov::engine::OptionList& options() const { return options_; }
  std::string mode() const { return engine_->mode(); }
  uint32_t flags() const { return engine_->digestFlags(); }

  uint64_t queryId(const py::handle& text) {
    const std::string_view bytes = bytesOf(text);
    Lease digester(*this);
    digestOrThrow(*digester, bytes);
    return digester->id();
  }

  Result digest(const py::handle& text) {
    const std::string_view bytes = bytesOf(text);
    Lease digester(*this);
    digestOrThrow(*digester, bytes);
    return current(*digester);
  }

  py::object queryIds(const py::object& texts, bool asArray) {
    // A missing numpy is reported before any work is done.
    const py::object numpy = asArray ? importFor("numpy", "query_ids(..., as_array=True)") : py::object();
    const Batch batch = collect(texts, "query_ids", "query_id");
    if (asArray) {
      py::object ids = numpy.attr("empty")(batch.size(), py::arg("dtype") = numpy.attr("uint64"));
      {
        const BufferView view(ids, PyBUF_WRITABLE | PyBUF_C_CONTIGUOUS);
        idsInto(batch, static_cast<uint64_t*>(view->buf));
      }
      return ids;
    }
    std::vector<uint64_t> ids(batch.size());
    idsInto(batch, ids.data());
    py::list out(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
      PyObject* id = PyLong_FromUnsignedLongLong(ids[i]);
      if (id == nullptr) throw py::error_already_set();
      PyList_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(i), id);
    }
    return out;
  }

  // The IDs of the non-empty records of a bytes-like buffer, records ended
  // by one separator byte, as the tool splits its input: no Python object
  // per record, the whole split and digest without the interpreter lock.
  py::object recordQueryIds(const py::object& data, const py::object& separator) {
    const py::object numpy = importFor("numpy", "record_query_ids()");
    if (PyUnicode_Check(data.ptr()))
      throw py::type_error(
          "record_query_ids() takes bytes-like data (bytes, bytearray, memoryview, mmap), not str: "
          "encode it, or pass a list of texts to query_ids()");
    const char sep = separatorByte(separator);
    const BufferView view(data, PyBUF_SIMPLE);
    const char* begin = static_cast<const char*>(view->buf);
    const char* const end = begin + view->len;
    std::vector<uint64_t> ids;
    std::string error;
    size_t failedAt = SIZE_MAX;
    {
      py::gil_scoped_release unlocked;
      std::vector<std::string_view> records;
      for (const char* p = begin; p < end;) {
        const char* q = static_cast<const char*>(std::memchr(p, sep, static_cast<size_t>(end - p)));
        if (q == nullptr) q = end;
        if (q > p) records.emplace_back(p, static_cast<size_t>(q - p));
        p = q + 1;
      }
      ids.resize(records.size());
      Lease digester(*this);
      digester->queryIds(
          records.size(), [&](size_t i) { return records[i]; }, ids.data(),
          [&](size_t i, std::string_view message) {
            failedAt = i;
            error.assign(message);
            return false;
          });
    }
    if (failedAt != SIZE_MAX) throw DigestError(recordMessage(failedAt, error));
    py::object out = numpy.attr("empty")(ids.size(), py::arg("dtype") = numpy.attr("uint64"));
    const BufferView outView(out, PyBUF_WRITABLE | PyBUF_C_CONTIGUOUS);
    if (!ids.empty()) std::memcpy(outView->buf, ids.data(), ids.size() * sizeof(uint64_t));
    return out;
  }

  py::object digestMany(const py::object& texts, bool asFrame) {
    py::object pandas, numpy;
    if (asFrame) {
      pandas = importFor("pandas", "digest_many(..., as_frame=True)");
      numpy = importFor("numpy", "digest_many(..., as_frame=True)");
    }
    // A Series' index goes to the frame, so that the frame lines up with
    // the rows the texts came from.
    py::object index = py::none();
    if (asFrame && py::isinstance(texts, pandas.attr("Series"))) index = texts.attr("index");
    const Batch batch = collect(texts, "digest_many", "digest");
    std::vector<Result> results(batch.size());
    std::string error;
    size_t failedAt = batch.size();
    {
      py::gil_scoped_release unlocked;
      Lease digester(*this);
      for (size_t i = 0; i < results.size(); ++i) {
        if (!digester->digestCopy(batch.at(i), error)) {
          failedAt = i;
          break;
        }
        results[i] = current(*digester);
      }
    }
    if (failedAt < batch.size()) throw DigestError(recordMessage(failedAt, error));
    if (!asFrame) return py::cast(std::move(results));
    return frameOf(results, pandas, numpy, index);
  }

  struct OptionError : std::runtime_error {
    using std::runtime_error::runtime_error;
  };
  struct DigestError : std::runtime_error {
    using std::runtime_error::runtime_error;
  };

 private:
  // The texts of a batch, readable without the interpreter lock and
  // without copying what need not be copied: a str or bytes item is viewed
  // in place, kept alive by a reference the batch holds (so that nothing
  // another thread does to the container can free it); what has no stable
  // bytes of its own (a bytearray, the items of a fixed-width numpy array)
  // is copied into the batch. Made and destroyed under the lock.
  class Batch {
   public:
    Batch() = default;
    Batch(Batch&& other) noexcept = default;
    Batch& operator=(Batch&&) = delete;
    Batch(const Batch&) = delete;
    ~Batch() {
      for (PyObject* o : held_) Py_DECREF(o);
    }

    size_t size() const { return spans_.size(); }
    std::string_view at(size_t i) const {
      const Span& s = spans_[i];
      return std::string_view(s.copied ? copies_.data() + s.offset : s.data, s.size);
    }

    void reserveViews(size_t texts) {
      spans_.reserve(texts);
      held_.reserve(texts);
    }
    void reserveCopies(size_t texts, size_t bytes) {
      spans_.reserve(texts);
      copies_.reserve(bytes);
    }
    // A view of an object's bytes, valid while the object lives.
    void addHeld(PyObject* owner, std::string_view bytes) {
      Py_INCREF(owner);
      held_.push_back(owner);
      spans_.push_back(Span{bytes.data(), 0, bytes.size(), false});
    }
    void addCopy(std::string_view bytes) {
      spans_.push_back(Span{nullptr, copies_.size(), bytes.size(), true});
      copies_.append(bytes);
    }
    // A copy written piece by piece: copies() between beginCopy and endCopy.
    void beginCopy() { copyStart_ = copies_.size(); }
    std::string& copies() { return copies_; }
    void endCopy() { spans_.push_back(Span{nullptr, copyStart_, copies_.size() - copyStart_, true}); }

   private:
    struct Span {
      const char* data;
      size_t offset;  // into copies_, when copied
      size_t size;
      bool copied;
    };
    std::vector<Span> spans_;
    std::vector<PyObject*> held_;  // one reference each
    std::string copies_;
    size_t copyStart_ = 0;
  };

  // A digester taken from the engine's idle ones (or a new one) for one
  // call, and given back after it: threads sharing an engine each digest
  // with their own and never wait for one another.
  class Lease {
   public:
    explicit Lease(PyEngine& engine) : engine_(engine) {
      {
        std::lock_guard lock(engine_.idleMu_);
        if (!engine_.idle_.empty()) {
          digester_ = std::move(engine_.idle_.back());
          engine_.idle_.pop_back();
        }
      }
      if (!digester_) digester_ = std::make_unique<Digester>(*engine_.engine_);
    }
    ~Lease() {
      std::lock_guard lock(engine_.idleMu_);
      if (engine_.idle_.size() < kIdleKept) engine_.idle_.push_back(std::move(digester_));
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Digester& operator*() { return *digester_; }
    Digester* operator->() { return digester_.get(); }

   private:
    PyEngine& engine_;
    std::unique_ptr<Digester> digester_;
  };
  static constexpr size_t kIdleKept = 16;

  [[noreturn]] static void refuseLoneText(const py::handle& texts, const char* method, const char* single) {
    throw py::type_error(std::string(method) +
                         "() takes an iterable of texts (a list, tuple, numpy array or pandas Series of "
                         "str or bytes), not a single " +
                         Py_TYPE(texts.ptr())->tp_name + ": pass [text], or call " + single +
                         "(text) for one text");
  }

  // One byte, given as a bytes object of length one or as an int.
  static char separatorByte(const py::object& separator) {
    if (PyBytes_Check(separator.ptr()) && PyBytes_GET_SIZE(separator.ptr()) == 1)
      return PyBytes_AS_STRING(separator.ptr())[0];
    if (PyLong_Check(separator.ptr())) {
      const long value = PyLong_AsLong(separator.ptr());
      if (value >= 0 && value <= 255) return static_cast<char>(value);
    }
    throw py::value_error("separator must be one byte (b'\\0', b'\\n') or an int from 0 to 255, not " +
                          std::string(py::repr(separator)));
  }

  static std::string itemTypeMessage(size_t index, const py::handle& item) {
    const std::string_view type = Py_TYPE(item.ptr())->tp_name;
    // None, NaN and pandas.NA are how pandas and numpy mark missing values.
    const bool missing = item.is_none() || PyFloat_Check(item.ptr()) || type.ends_with("NAType");
    return "texts[" + std::to_string(index) + "]: a query text must be str or bytes, not " +
           std::string(type) + (missing ? " (a missing value? drop or fill those first)" : "");
  }

  static void appendText(Batch& batch, size_t index, const py::handle& item) {
    PyObject* o = item.ptr();
    if (PyUnicode_Check(o) || PyBytes_Check(o)) {
      batch.addHeld(o, bytesOf(item));
    } else if (PyByteArray_Check(o)) {
      batch.addCopy(bytesOf(item));  // its bytes may move if it grows
    } else {
      throw py::type_error(itemTypeMessage(index, item));
    }
  }

  static Batch collect(py::object texts, const char* method, const char* single) {
    PyObject* t = texts.ptr();
    if (PyUnicode_Check(t) || PyBytes_Check(t) || PyByteArray_Check(t)) refuseLoneText(texts, method, single);
    const py::object pandas = loadedModule("pandas");
    if (isPandasContainer(texts, pandas)) texts = texts.attr("to_numpy")();
    const py::object numpy = loadedModule("numpy");
    if (!numpy.is_none() && py::isinstance(texts, numpy.attr("ndarray"))) return collectArray(texts);

    Batch batch;
    const Py_ssize_t hint = PyObject_LengthHint(texts.ptr(), 0);
    if (hint < 0) throw py::error_already_set();
    batch.reserveViews(static_cast<size_t>(hint));
    size_t index = 0;
    for (const py::handle item : py::iter(texts)) appendText(batch, index++, item);
    return batch;
  }

  // A one-dimensional numpy array of objects (str or bytes), of
  // fixed-width str (U) or of fixed-width bytes (S), read through its
  // buffer: no Python object is made per text. A fixed-width text ends
  // before its trailing NULs, as numpy's own items do.
  static Batch collectArray(const py::object& array) {
    const py::object dtype = array.attr("dtype");
    const std::string kind = py::str(dtype.attr("kind"));
    const long ndim = array.attr("ndim").cast<long>();
    if (ndim != 1)
      throw py::type_error("a numpy array of texts must be one-dimensional, not " + std::to_string(ndim) +
                           "-dimensional");
    if (kind != "O" && kind != "U" && kind != "S")
      throw py::type_error("a numpy array of texts must have dtype object, str (U) or bytes (S), not " +
                           std::string(py::str(dtype)));
    const BufferView view(array, PyBUF_STRIDES | PyBUF_FORMAT);
    const size_t count = static_cast<size_t>(view->shape[0]);
    const Py_ssize_t stride = view->strides[0];
    const size_t itemsize = static_cast<size_t>(view->itemsize);
    const char* base = static_cast<const char*>(view->buf);
    Batch batch;
    if (kind == "O") {
      batch.reserveViews(count);
      for (size_t i = 0; i < count; ++i) {
        PyObject* item = nullptr;
        std::memcpy(&item, base + static_cast<Py_ssize_t>(i) * stride, sizeof item);
        if (item == nullptr) throw py::type_error(itemTypeMessage(i, py::none()));
        appendText(batch, i, item);
      }
      return batch;
    }
    // Fixed width: each item is copied (another thread may write into the
    // array while the digests run), without its trailing NULs.
    if (kind == "S") {
      auto length = [&](size_t i) {
        const char* item = base + static_cast<Py_ssize_t>(i) * stride;
        size_t len = itemsize;
        while (len > 0 && item[len - 1] == '\0') --len;
        return len;
      };
      size_t total = 0;
      for (size_t i = 0; i < count; ++i) total += length(i);
      batch.reserveCopies(count, total);
      for (size_t i = 0; i < count; ++i)
        batch.addCopy(std::string_view(base + static_cast<Py_ssize_t>(i) * stride, length(i)));
      return batch;
    }
    // U: four-byte code points in the array's byte order, to UTF-8.
    const std::string order = py::str(dtype.attr("byteorder"));
    const bool swap = (order == ">" && std::endian::native == std::endian::little) ||
                      (order == "<" && std::endian::native == std::endian::big);
    const size_t width = itemsize / 4;
    auto codePoint = [&](const char* item, size_t k) {
      uint32_t cp = 0;
      std::memcpy(&cp, item + 4 * k, 4);
      return swap ? __builtin_bswap32(cp) : cp;
    };
    auto length = [&](const char* item) {
      size_t len = width;
      while (len > 0 && codePoint(item, len - 1) == 0) --len;
      return len;
    };
    size_t total = 0;  // in code points: the UTF-8 bytes of ASCII texts
    for (size_t i = 0; i < count; ++i) total += length(base + static_cast<Py_ssize_t>(i) * stride);
    batch.reserveCopies(count, total);
    for (size_t i = 0; i < count; ++i) {
      const char* item = base + static_cast<Py_ssize_t>(i) * stride;
      const size_t len = length(item);
      batch.beginCopy();
      for (size_t k = 0; k < len; ++k) {
        if (!appendUtf8(batch.copies(), codePoint(item, k))) {
          // No UTF-8 form: the item as a str raises what str texts raise.
          const py::object text = array.attr("__getitem__")(i);
          bytesOf(text);
          throw py::value_error("texts[" + std::to_string(i) + "] has no UTF-8 form");
        }
      }
      batch.endCopy();
    }
    return batch;
  }

  // The IDs of a batch, digested without the interpreter lock and hashed
  // several at a time.
  void idsInto(const Batch& batch, uint64_t* out) {
    std::string error;
    size_t failedAt = batch.size();
    {
      py::gil_scoped_release unlocked;
      Lease digester(*this);
      digester->queryIds(
          batch.size(), [&](size_t i) { return batch.at(i); }, out,
          [&](size_t i, std::string_view message) {
            failedAt = i;
            error.assign(message);
            return false;
          });
    }
    if (failedAt < batch.size()) throw DigestError(recordMessage(failedAt, error));
  }

  // The columns id, verb, digest and tags (the tags text, as the tool
  // prints it). Equal texts share one str object.
  static py::object frameOf(const std::vector<Result>& results, const py::object& pandas,
                            const py::object& numpy, const py::object& index) {
    const size_t n = results.size();
    py::object ids = numpy.attr("empty")(n, py::arg("dtype") = numpy.attr("uint64"));
    {
      const BufferView view(ids, PyBUF_WRITABLE | PyBUF_C_CONTIGUOUS);
      auto* out = static_cast<uint64_t*>(view->buf);
      for (size_t i = 0; i < n; ++i) out[i] = results[i].id;
    }
    std::unordered_map<std::string_view, py::object> seen;
    auto column = [&](auto field) {
      py::list out(n);
      for (size_t i = 0; i < n; ++i) {
        const std::string& text = results[i].*field;
        auto it = seen.find(text);
        if (it == seen.end()) it = seen.emplace(text, decoded(text)).first;
        PyList_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(i), it->second.inc_ref().ptr());
      }
      return out;
    };
    py::dict columns;
    columns["id"] = ids;
    columns["verb"] = column(&Result::verb);
    columns["digest"] = column(&Result::digest);
    columns["tags"] = column(&Result::tagsText);
    return pandas.attr("DataFrame")(columns, py::arg("index") = index);
  }

  void build() {
    std::string error;
    engine_ = Engine::create(options_, error);
    if (!engine_) throw OptionError(error);
  }

  static std::string recordMessage(size_t index, const std::string& error) {
    return "record " + std::to_string(index) + ": " + error;
  }

  static void digestOrThrow(Digester& digester, std::string_view bytes) {
    std::string error;
    if (!digester.digestCopy(bytes, error)) throw DigestError(error);
  }

  static Result current(const Digester& digester) {
    const ov::engine::DigestOutput& r = digester.result();
    Result out;
    out.id = digester.id();
    out.verb = r.verb;
    out.digest = std::string(r.digest);
    for (const auto& tag : r.tags) out.tags.emplace_back(tag.Name, tag.Value);
    ov::engine::appendTagsSlice(out.tagsText, r.tags);
    return out;
  }

  ov::engine::OptionList options_;
  std::unique_ptr<Engine> engine_;  // immutable once built; shared by every digester
  std::mutex idleMu_;
  std::vector<std::unique_ptr<Digester>> idle_;  // guarded by idleMu_
};

// The records of a log, read by the converter's readers: the statements
// and their fields as columns, and the problems found.
struct LogColumns {
  std::vector<std::string> time, user, database, statement;
  std::vector<int64_t> durationUs;
  std::vector<uint64_t> line;
  std::vector<ov::logs::Problem> problems;

  void take(ov::logs::Reader& reader, ov::logs::Record& r) {
    while (reader.next(r)) {
      time.emplace_back(r.time);
      user.emplace_back(r.user);
      database.emplace_back(r.database);
      statement.emplace_back(r.statement);
      durationUs.push_back(r.durationUs);
      line.push_back(r.line);
    }
    ov::logs::Problem p;
    while (reader.nextProblem(p)) problems.push_back(std::move(p));
  }
};

// Reads a file into columns; the errno value of a failed open or read, or 0.
int readLogFile(const std::string& path, ov::logs::Reader& reader, LogColumns& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  std::vector<char> block(256 * 1024);
  ov::logs::Record r;
  int error = 0;
  for (;;) {
    const ssize_t got = ::read(fd, block.data(), block.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    if (got == 0) break;
    reader.feed(std::string_view(block.data(), static_cast<size_t>(got)));
    out.take(reader, r);
  }
  ::close(fd);
  if (error == 0) {
    reader.finish();
    out.take(reader, r);
  }
  return error;
}

// A list of str, equal texts sharing one object.
py::list textColumn(const std::vector<std::string>& texts) {
  std::unordered_map<std::string_view, py::object> seen;
  py::list out(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    auto it = seen.find(texts[i]);
    if (it == seen.end()) it = seen.emplace(texts[i], decoded(texts[i])).first;
    PyList_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(i), it->second.inc_ref().ptr());
  }
  return out;
}

template <class T>
py::object arrayOf(const py::object& numpy, const std::vector<T>& values, const char* dtype) {
  py::object out = numpy.attr("empty")(values.size(), py::arg("dtype") = numpy.attr(dtype));
  const BufferView view(out, PyBUF_WRITABLE | PyBUF_C_CONTIGUOUS);
  if (!values.empty()) std::memcpy(view->buf, values.data(), values.size() * sizeof(T));
  return out;
}

// read_log's compiled half: (columns, problems) of a log given as a path or
// as bytes-like data.
py::tuple readLog(const py::object& source, const std::string& format, const py::dict& options) {
  const py::object numpy = importFor("numpy", "read_log()");
  std::vector<std::pair<std::string, std::string>> optionList;
  for (const auto& [key, value] : options) {
    std::string name = py::str(key);
    for (char& c : name)
      if (c == '_') c = '-';
    optionList.emplace_back(name, optionText(name, value));
  }
  ov::logs::ReaderSettings settings;
  std::string error;
  if (!ov::logs::settingsFromList(optionList, settings, error)) throw PyEngine::OptionError(error);
  std::unique_ptr<ov::logs::Reader> reader = ov::logs::makeReader(format, settings, error);
  if (!reader) throw PyEngine::OptionError(error);

  LogColumns columns;
  const bool isPath = PyUnicode_Check(source.ptr()) || PyObject_HasAttrString(source.ptr(), "__fspath__");
  if (isPath) {
    const py::object fspath = py::module_::import("os").attr("fsencode")(source);
    const std::string path(bytesOf(fspath));
    int err = 0;
    {
      py::gil_scoped_release unlocked;
      err = readLogFile(path, *reader, columns);
    }
    if (err != 0) {
      errno = err;
      PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, source.ptr());
      throw py::error_already_set();
    }
  } else {
    const BufferView view(source, PyBUF_SIMPLE);
    const std::string_view data(static_cast<const char*>(view->buf), static_cast<size_t>(view->len));
    py::gil_scoped_release unlocked;
    ov::logs::Record r;
    reader->feed(data);
    columns.take(*reader, r);
    reader->finish();
    columns.take(*reader, r);
  }

  py::dict out;
  out["time"] = textColumn(columns.time);
  out["user"] = textColumn(columns.user);
  out["database"] = textColumn(columns.database);
  out["duration_us"] = arrayOf(numpy, columns.durationUs, "int64");
  out["query"] = textColumn(columns.statement);
  out["line"] = arrayOf(numpy, columns.line, "uint64");
  py::list problems;
  for (const ov::logs::Problem& p : columns.problems) problems.append(py::make_tuple(p.line, decoded(p.message)));
  return py::make_tuple(out, problems);
}

py::tuple tagTuple(const std::pair<std::string, std::string>& tag) {
  return py::make_tuple(decoded(tag.first), decoded(tag.second));
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "Query texts to 64-bit query IDs, as the ov-query-id tool computes them.";

  auto optionError = py::register_exception<PyEngine::OptionError>(m, "OptionError", PyExc_ValueError);
  optionError.doc() =
      "An option name or value the engine does not take; the message is the tool's.";
  auto digestError = py::register_exception<PyEngine::DigestError>(m, "DigestError", PyExc_RuntimeError);
  digestError.doc() = "A query could not be digested; the message is the tool's per-record text.";

  py::class_<Result>(m, "Digest", "What one query gives: the query ID, verb, digest and tags.")
      .def_readonly("id", &Result::id, "The query ID, an unsigned 64-bit integer.")
      .def_property_readonly(
          "verb", [](const Result& r) { return decoded(r.verb); },
          "The statement's verb (its first keyword), '' when there is none.")
      .def_property_readonly(
          "digest", [](const Result& r) { return decoded(r.digest); },
          "The digest text whose MD5 value gives the ID. Bytes that are not UTF-8 come "
          "through as surrogate escapes.")
      .def_property_readonly(
          "tags",
          [](const Result& r) {
            py::list out;
            for (const auto& tag : r.tags) out.append(tagTuple(tag));
            return out;
          },
          "The tags of the query's comments as (name, value) pairs, in the order found.")
      .def_property_readonly(
          "tags_text", [](const Result& r) { return decoded(r.tagsText); },
          "The tags as the tool prints them: name:value items joined by ','.")
      .def("__eq__",
           [](const Result& a, const Result& b) {
             return a.id == b.id && a.verb == b.verb && a.digest == b.digest && a.tags == b.tags;
           })
      .def("__repr__", [](const Result& r) {
        return py::str("Digest(id={}, verb={!r}, digest={!r}, tags={!r})")
            .format(r.id, decoded(r.verb), decoded(r.digest),
                    py::cast(r.tags));
      });

  py::class_<PyEngine>(m, "Engine",
                       "A digest engine built from the tool's options.\n\n"
                       "Engine(mode='mssql', **options): option names take '_' for '-' "
                       "(strip_select_columns='always', redis_commands='current'); values are str, "
                       "bytes, int, bool, or a list of str for the list options. mode defaults to "
                       "mssql, as in the tool.\n\n"
                       "Every engine owns its settings: engines with different options live side "
                       "by side in one process.\n\n"
                       "An engine may be shared by threads, which digest at the same time. "
                       "Engines pickle by their options; unpickling gives the process's one engine "
                       "of those options, so Dask tasks share one engine per worker process.")
      .def(py::init<const std::string&, const py::kwargs&>(), py::arg("mode") = "mssql")
      .def_property_readonly("mode", &PyEngine::mode, "The digest mode.")
      .def_property_readonly("flags", &PyEngine::flags, "The digest flag word of the options.")
      .def_property_readonly(
          "options",
          [](const PyEngine& e) {
            py::dict out;
            for (const auto& [name, value] : e.options()) out[py::str(name)] = py::str(value);
            return out;
          },
          "The options the engine was built from, by the tool's names.")
      .def("query_id", &PyEngine::queryId, py::arg("text"),
           "The query ID of one query text (str as UTF-8, or bytes).")
      .def("query_ids", &PyEngine::queryIds, py::arg("texts"), py::kw_only(), py::arg("as_array") = false,
           "The query IDs of an iterable of texts (str or bytes): a list, a tuple, a numpy array of "
           "objects, fixed-width str (U) or bytes (S), a pandas Series, ... A single str or bytes is "
           "refused: pass [text], or call query_id.\n\n"
           "Returns a list of int, or with as_array=True a numpy.ndarray of dtype uint64 (numpy is "
           "imported only then). The digests run without the GIL.")
      .def("record_query_ids", &PyEngine::recordQueryIds, py::arg("data"), py::kw_only(),
           py::arg("separator") = py::bytes("\0", 1),
           "The query IDs of the non-empty records of bytes-like data (bytes, bytearray, memoryview, "
           "mmap; a block of a NUL-separated file, say), records ended by separator (one byte, NUL by "
           "default), as the tool splits its input: a numpy.ndarray of dtype uint64. No Python "
           "object is made per record, and the split and the digests run without the GIL.")
      .def("digest", &PyEngine::digest, py::arg("text"), "The full Digest of one query text.")
      .def("digest_many", &PyEngine::digestMany, py::arg("texts"), py::kw_only(),
           py::arg("as_frame") = false,
           "The Digest of every text of an iterable (as query_ids takes them), as a list; runs "
           "without the GIL.\n\n"
           "With as_frame=True, a pandas DataFrame with the columns id (uint64), verb, digest and "
           "tags (the tags text as the tool prints it, name:value items joined by ','); a Series' "
           "index becomes the frame's index.")
      // Unpickling gives the engine of the same options that this process
      // already has, built once: tasks that each carry an engine (Dask,
      // multiprocessing) share one engine per worker process.
      .def("__reduce__",
           [](const PyEngine& e) {
             py::list pairs;
             for (const auto& [name, value] : e.options()) pairs.append(py::make_tuple(name, value));
             return py::make_tuple(py::module_::import("ov_query_id").attr("_shared_engine"),
                                   py::make_tuple(py::tuple(pairs)));
           })
      .def_static(
          "_from_options",
          [](const py::iterable& pairs) {
            ov::engine::OptionList options;
            for (const py::handle item : pairs) options.push_back(item.cast<std::pair<std::string, std::string>>());
            return std::make_unique<PyEngine>(std::move(options));
          },
          py::arg("options"), "A new engine from (name, value) pairs of the tool's option names.");

  m.def("_read_log", &readLog, py::arg("source"), py::arg("format"), py::arg("options"),
        "(columns, problems) of a log read by the converter's readers; see ov_query_id.read_log.");
  py::list formats;
  for (const ov::logs::Format& f : ov::logs::formats()) formats.append(py::make_tuple(f.name, f.summary));
  m.attr("LOG_FORMATS") = formats;

  m.attr("__version__") = OV_QUERY_ID_VERSION;
}
