// The Python module ov_query_id: the engine behind the tool, with the
// batch calls running without the interpreter lock.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/tags_text.h"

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
    auto lock = lockEngine();
    digestOrThrow(bytes, -1);
    return digester_->id();
  }

  Result digest(const py::handle& text) {
    const std::string_view bytes = bytesOf(text);
    auto lock = lockEngine();
    digestOrThrow(bytes, -1);
    return current();
  }

  py::list queryIds(const py::iterable& texts) {
    Batch batch = collect(texts);
    std::vector<uint64_t> ids(batch.size());
    {
      py::gil_scoped_release unlocked;
      std::lock_guard lock(mu_);
      for (size_t i = 0; i < ids.size(); ++i) {
        if (!digester_->digestCopy(batch.at(i), error_)) return failed(i);
        ids[i] = digester_->id();
      }
    }
    py::list out(ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
      PyList_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(i), PyLong_FromUnsignedLongLong(ids[i]));
    return out;
  }

  std::vector<Result> digestMany(const py::iterable& texts) {
    Batch batch = collect(texts);
    std::vector<Result> out(batch.size());
    py::gil_scoped_release unlocked;
    std::lock_guard lock(mu_);
    for (size_t i = 0; i < out.size(); ++i) {
      if (!digester_->digestCopy(batch.at(i), error_)) {
        failed(i);
      }
      out[i] = current();
    }
    return out;
  }

 private:
  // The texts of a batch copied into one buffer, so that the digests can
  // run without the interpreter lock.
  struct Batch {
    std::string bytes;
    std::vector<size_t> ends;
    size_t size() const { return ends.size(); }
    std::string_view at(size_t i) const {
      const size_t begin = i == 0 ? 0 : ends[i - 1];
      return std::string_view(bytes).substr(begin, ends[i] - begin);
    }
  };

  static Batch collect(const py::iterable& texts) {
    Batch batch;
    for (const py::handle text : texts) {
      batch.bytes.append(bytesOf(text));
      batch.ends.push_back(batch.bytes.size());
    }
    return batch;
  }

  void build() {
    std::string error;
    engine_ = Engine::create(options_, error);
    if (!engine_) throw OptionError(error);
    digester_ = std::make_unique<Digester>(*engine_);
  }

  // One engine serves one thread at a time; a caller that finds it busy
  // waits without holding the interpreter lock.
  std::unique_lock<std::mutex> lockEngine() {
    std::unique_lock lock(mu_, std::try_to_lock);
    if (!lock.owns_lock()) {
      py::gil_scoped_release unlocked;
      lock.lock();
    }
    return lock;
  }

  void digestOrThrow(std::string_view bytes, long index) {
    if (!digester_->digestCopy(bytes, error_)) failed(index);
  }

  [[noreturn]] py::list failed(long index) {
    std::string message = error_;
    if (index >= 0) message = "record " + std::to_string(index) + ": " + message;
    throw DigestError(message);
  }

  Result current() const {
    const ov::engine::DigestOutput& r = digester_->result();
    Result out;
    out.id = digester_->id();
    out.verb = r.verb;
    out.digest = std::string(r.digest);
    for (const auto& tag : r.tags) out.tags.emplace_back(tag.Name, tag.Value);
    ov::engine::appendTagsSlice(out.tagsText, r.tags);
    return out;
  }

 public:
  struct OptionError : std::runtime_error {
    using std::runtime_error::runtime_error;
  };
  struct DigestError : std::runtime_error {
    using std::runtime_error::runtime_error;
  };

 private:
  ov::engine::OptionList options_;
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<Digester> digester_;  // the engine's storage and last result, guarded by mu_
  std::mutex mu_;
  std::string error_;
};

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
                       "(strip_select_columns='always'); values are str, bytes, int, bool, or a "
                       "list of str for the list options. mode defaults to mssql, as in the "
                       "tool.\n\n"
                       "Every engine owns its settings: engines with different options live side "
                       "by side in one process.\n\n"
                       "An engine may be shared by threads; they take turns. Engines pickle by "
                       "their options, so they can be sent to Dask workers.")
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
      .def("query_ids", &PyEngine::queryIds, py::arg("texts"),
           "The query IDs of an iterable of texts, as a list; runs without the GIL.")
      .def("digest", &PyEngine::digest, py::arg("text"), "The full Digest of one query text.")
      .def("digest_many", &PyEngine::digestMany, py::arg("texts"),
           "The Digest of every text of an iterable, as a list; runs without the GIL.")
      .def(py::pickle(
          [](const PyEngine& e) {
            py::list pairs;
            for (const auto& [name, value] : e.options()) pairs.append(py::make_tuple(name, value));
            return pairs;
          },
          [](const py::list& pairs) {
            ov::engine::OptionList options;
            for (const py::handle item : pairs) {
              auto pair = item.cast<std::pair<std::string, std::string>>();
              options.push_back(std::move(pair));
            }
            return std::make_unique<PyEngine>(std::move(options));
          }));

  m.attr("__version__") = OV_QUERY_ID_VERSION;
}
