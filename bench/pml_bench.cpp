// pml parsing, streaming reading and writing, side by side with RapidJSON
// (DOM, Reader, Writer, PrettyWriter), simdjson (DOM, minify) and
// nlohmann-json on the same tree written as JSON.
//
// Two documents of the same shape: a configuration-sized one (about 10 KB)
// and a large one (about 10 MB, tens of thousands of units).  Each is a
// top unit with a few settings and a list of service entries, every entry a
// dozen fields, a list of unnamed typed tags and a nested group.  The JSON
// peer holds the same data in the form a JSON user would pick (objects for
// named units, arrays for unnamed ones, numbers for numeric fields).
//
// Parse benchmarks report bytes/s over their own input; the ratio of interest
// is documents/s (items) for the same tree.  Each writer is paired with the
// peer writing the same layout: COMPACT and MIXED (one line) with the compact
// writers, SIMPLE and FORMATTED (a unit per line, indent 4) with the pretty
// ones.  The peers are used the way their users would: a RapidJSON Document
// or nlohmann value per parse, one simdjson parser reused for every parse.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "zek/pml/ntv.h"
#include "zek/pml/pml_check.h"
#include "zek/pml/pml_document.h"
#include "zek/pml/pml_parser.h"
#include "zek/pml/pml_reader.h"
#include "zek/pml/pml_show.h"

#if defined(ZEK_BENCH_HAVE_NLOHMANN)
#include <nlohmann/json.hpp>
#endif
#if defined(ZEK_BENCH_HAVE_RAPIDJSON)
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#endif
#if defined(ZEK_BENCH_HAVE_SIMDJSON)
#include <simdjson.h>
#endif

using zek::istr;
using zek::String;
using zek::pml::ShowMode;
using zek::pml::ShowPattern;
using zek::pml::ntv::Unit;

namespace {

struct Docs {
  std::string pmlCompact;
  std::string pmlFormatted;
  std::string jsonCompact;
  std::string jsonPretty;
  Unit tree;
};

std::string num(long v) { return std::to_string(v); }

// Builds the pml tree and the matching JSON text for n services.
void build(Docs& d, int n) {
  Unit& root = d.tree;
  root.name(istr("config")).type(istr("app"));
  root.addChild("version", "int", "3");
  root.addChild("enable", "1");
  Unit* log = new Unit(istr("log"));
  log->addChild("level", "int", "3");
  log->addChild("dir", "/var/log/zek (rotated)");
  log->addChild("maxSize", "int", "10485760");
  root.addChild(log);
  Unit* services = new Unit(istr("services"));
  std::string js =
      "{\"config\":{\"type\":\"app\",\"version\":3,\"enable\":1,"
      "\"log\":{\"level\":3,\"dir\":\"/var/log/zek (rotated)\",\"maxSize\":10485760},"
      "\"services\":{";
  for (int i = 0; i < n; ++i) {
    std::string const name = "svc" + num(i);
    std::string const host =
        "10." + num(i / 65536 % 256) + "." + num(i / 256 % 256) + "." + num(i % 256);
    std::string const desc = "service number " + num(i) + " of the primary cluster";
    Unit* s = new Unit(istr(name));
    s->addChild("host", istr(host));
    s->addChild("port", "int", istr(num(8000 + i % 1000)));
    s->addChild("enabled", istr(i % 3 ? "1" : "0"));
    s->addChild("weight", "double", "0.75");
    s->addChild("description", istr(desc));
    s->addChild("owner", "operations");
    s->addChild("retries", "int", "5");
    s->addChild("timeout", "int", "30000");
    Unit* tags = new Unit(istr("tags"));
    tags->addChild("", "tag", "alpha");
    tags->addChild("", "tag", "beta");
    tags->addChild("", "tag", istr("zone" + num(i % 7)));
    s->addChild(tags);
    Unit* limits = new Unit(istr("limits"));
    limits->addChild("cpu", "2");
    limits->addChild("mem", "512");
    limits->addChild("conn", "1024");
    s->addChild(limits);
    services->addChild(s);
    if (i) js += ",";
    js += "\"" + name + "\":{\"host\":\"" + host + "\",\"port\":" + num(8000 + i % 1000) +
          ",\"enabled\":" + (i % 3 ? "1" : "0") + ",\"weight\":0.75,\"description\":\"" + desc +
          "\",\"owner\":\"operations\",\"retries\":5,\"timeout\":30000,"
          "\"tags\":[\"alpha\",\"beta\",\"zone" +
          num(i % 7) +
          "\"],"
          "\"limits\":{\"cpu\":2,\"mem\":512,\"conn\":1024}}";
  }
  js += "}}}";
  root.addChild(services);
  String c, f;
  zek::pml::ntvToCompactPml(root, c);
  zek::pml::ntvToFormattedPml(root, f);
  d.pmlCompact = c;
  d.pmlFormatted = f;
  d.jsonCompact = js;
#if defined(ZEK_BENCH_HAVE_RAPIDJSON)
  rapidjson::Document doc;
  doc.Parse(js.c_str(), js.size());
  rapidjson::StringBuffer sb;
  rapidjson::PrettyWriter<rapidjson::StringBuffer> w(sb);
  w.SetIndent(' ', 4);
  doc.Accept(w);
  d.jsonPretty.assign(sb.GetString(), sb.GetSize());
#elif defined(ZEK_BENCH_HAVE_NLOHMANN)
  d.jsonPretty = nlohmann::json::parse(js).dump(4);
#else
  d.jsonPretty = js;
#endif
}

Docs& small() {
  static Docs d;
  if (d.pmlCompact.empty()) build(d, 28);
  return d;
}

Docs& large() {
  static Docs d;
  if (d.pmlCompact.empty()) build(d, 30000);
  return d;
}

Docs& docs(int which) { return which == 0 ? small() : large(); }

void report(benchmark::State& state, std::string const& text) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.counters["bytes"] = static_cast<double>(text.size());
}

// ---- parsing ----

void BM_PmlParse(benchmark::State& state, int which, bool pretty) {
  std::string const& text = pretty ? docs(which).pmlFormatted : docs(which).pmlCompact;
  for (auto _ : state) {
    Unit u;
    char const* p = text.c_str();
    bool ok = zek::pml::ntvFromPml(u, p);
    benchmark::DoNotOptimize(ok);
  }
  report(state, text);
}

#if defined(ZEK_BENCH_HAVE_NLOHMANN)
void BM_NlohmannParse(benchmark::State& state, int which, bool pretty) {
  std::string const& text = pretty ? docs(which).jsonPretty : docs(which).jsonCompact;
  for (auto _ : state) {
    nlohmann::json j = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(j);
  }
  report(state, text);
}
#endif

#if defined(ZEK_BENCH_HAVE_RAPIDJSON)
void BM_RapidJsonParse(benchmark::State& state, int which, bool pretty) {
  std::string const& text = pretty ? docs(which).jsonPretty : docs(which).jsonCompact;
  for (auto _ : state) {
    rapidjson::Document d;
    d.Parse(text.c_str(), text.size());
    benchmark::DoNotOptimize(d.HasParseError());
  }
  report(state, text);
}
#endif

#if defined(ZEK_BENCH_HAVE_SIMDJSON)
void BM_SimdjsonParse(benchmark::State& state, int which, bool pretty) {
  std::string const& text = pretty ? docs(which).jsonPretty : docs(which).jsonCompact;
  simdjson::padded_string const padded(text);
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::dom::element doc;
    auto error = parser.parse(padded).get(doc);
    benchmark::DoNotOptimize(error);
  }
  report(state, text);
}
#endif

// ---- the compact Document: the same texts, the same tree ----

// The Document must read the bench texts as the tree parser does.
void checkDocument(std::string const& text) {
  Unit u;
  zek::pml::ntvFromPml(u, istr(text));
  String a, b;
  zek::pml::ntvToCompactPml(u, a);
  zek::pml::Document(text).write(b, ShowMode::COMPACT);
  if (a != b) {
    std::fprintf(stderr, "Document and tree differ\n");
    std::abort();
  }
}

void BM_DocumentParse(benchmark::State& state, int which, bool pretty) {
  std::string const& text = pretty ? docs(which).pmlFormatted : docs(which).pmlCompact;
  checkDocument(text);
  std::size_t units = 0;
  for (auto _ : state) {
    zek::pml::Document d(text);
    units = d.size();
    benchmark::DoNotOptimize(units);
  }
  report(state, text);
  state.counters["units"] = static_cast<double>(units);
}

void BM_DocumentWrite(benchmark::State& state, int mode) {
  zek::pml::Document const doc(large().pmlCompact);
  std::size_t size = 0;
  for (auto _ : state) {
    String out;
    doc.write(out, ShowMode(mode));
    size = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  String tree;
  zek::pml::ntvToPml(large().tree, tree, ShowMode(mode));
  if (tree.size() != size) std::abort();  // the same bytes as the tree writer
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.counters["bytes"] = static_cast<double>(size);
}

// Heap bytes in use (small blocks and mapped ones), for the memory rows.
double heapInUse() {
  struct mallinfo2 const mi = mallinfo2();
  return static_cast<double>(mi.uordblks + mi.hblkhd);
}

// What a parsed 10 MB document holds, each side parsing its own text of the
// same tree (compact), measured as heap in use before and after.
// Every name, type and leaf text of the tree, reached through the public
// interface (range-for over each list), as a program reading it all would.
std::size_t walk(Unit const& u) {
  std::size_t n = u.name().size() + u.type().size();
  if (zek::pml::ntv::StringValue const* sv = u.stringValue()) n += sv->data().size();
  for (Unit const& c : u) n += walk(c);
  return n;
}

// A parse followed by a full walk: the tree made a level at a time as the
// walk reaches it (the default), or built at once (the eager build of
// before, still used for streams).  Both walk the same tree.
void BM_PmlParseWalk(benchmark::State& state, int which, bool pretty, bool eager) {
  std::string const& text = pretty ? docs(which).pmlFormatted : docs(which).pmlCompact;
  zek::pml::detail::eagerTreeParse(eager);
  std::size_t seen = 0;
  for (auto _ : state) {
    Unit u;
    char const* p = text.c_str();
    bool ok = zek::pml::ntvFromPml(u, p);
    benchmark::DoNotOptimize(ok);
    seen = walk(u);
    benchmark::DoNotOptimize(seen);
  }
  zek::pml::detail::eagerTreeParse(false);
  state.counters["text_bytes_walked"] = static_cast<double>(seen);
  report(state, text);
}

void BM_PmlMemory(benchmark::State& state) {
  std::string const& pml = large().pmlCompact;
  std::string const& json = large().jsonCompact;
  double document = 0, tree = 0, walked = 0, eager = 0, rapid = 0, simd = 0;
  for (auto _ : state) {
    {
      double const before = heapInUse();
      zek::pml::Document d(pml);
      document = heapInUse() - before;
      benchmark::DoNotOptimize(d.size());
    }
    {
      double const before = heapInUse();
      Unit u;
      zek::pml::ntvFromPml(u, istr(pml));
      tree = heapInUse() - before;
      benchmark::DoNotOptimize(walk(u));
      walked = heapInUse() - before;
    }
    {
      zek::pml::detail::eagerTreeParse(true);
      double const before = heapInUse();
      Unit u;
      zek::pml::ntvFromPml(u, istr(pml));
      eager = heapInUse() - before;
      zek::pml::detail::eagerTreeParse(false);
    }
#if defined(ZEK_BENCH_HAVE_RAPIDJSON)
    {
      double const before = heapInUse();
      rapidjson::Document d;
      d.Parse(json.c_str(), json.size());
      rapid = heapInUse() - before;
    }
#endif
#if defined(ZEK_BENCH_HAVE_SIMDJSON)
    {
      double const before = heapInUse();
      simdjson::padded_string const padded(json);
      double const input = heapInUse() - before;
      simdjson::dom::parser parser;
      simdjson::dom::element doc;
      auto error = parser.parse(padded).get(doc);
      benchmark::DoNotOptimize(error);
      simd = heapInUse() - before - input;
    }
#endif
  }
  (void)json;
  state.counters["document_MB"] = document / 1e6;
  // The tree as parsed (its lists still to be made), after a full walk,
  // and built at once.
  state.counters["unit_tree_MB"] = tree / 1e6;
  state.counters["unit_tree_walked_MB"] = walked / 1e6;
  state.counters["unit_tree_eager_MB"] = eager / 1e6;
  state.counters["unit_tree_per_rapidjson"] = rapid > 0 ? tree / rapid : 0;
  state.counters["rapidjson_MB"] = rapid / 1e6;
  state.counters["simdjson_MB"] = simd / 1e6;
  state.counters["document_per_rapidjson"] = rapid > 0 ? document / rapid : 0;
}

// ---- the floor of the tree parse: the same nodes without parsing ----
//
// What building and destroying a tree of the public layout costs by
// itself: the events of the document read beforehand, then per event a
// node of the same size and members as a Unit (three strings, value,
// parent, index, index pointer: 128 bytes) and, for a leaf, a polymorphic
// value of 64 bytes holding its text; names, types and texts copied in,
// the key copied from the name, each child pointer pushed into its list's
// vector.  Bump storage in 64 KiB chunks from malloc, released at the end
// as RapidJSON's pool is; no leak tracking, no duplicate check.  The parse
// can be no faster than this plus the reader.

struct FloorUnit;
struct FloorValue {
  virtual ~FloorValue() {}
  FloorUnit* owner = nullptr;
  unsigned char kind = 0;
};
struct FloorLeaf : FloorValue {
  explicit FloorLeaf(std::string_view t) : text(t) {}
  std::string text;
};
struct FloorList : FloorValue {
  FloorList() { kind = 1; }
  std::vector<FloorUnit*> units;
};
struct FloorUnit {
  FloorUnit(std::string_view n, std::string_view t, FloorUnit* p) : name(n), type(t), parent(p) {}
  std::string name;
  std::string type;
  FloorValue* value = nullptr;
  FloorUnit* parent;
  unsigned long index = 0;
  std::string key;
  void* children = nullptr;
};

class FloorArena {
 public:
  ~FloorArena() {
    for (void* c : chunks_) std::free(c);
  }
  void* take(std::size_t n) {
    n = (n + 15) & ~std::size_t(15);
    if (static_cast<std::size_t>(end_ - next_) < n) {
      next_ = static_cast<char*>(std::malloc(kChunk));
      end_ = next_ + kChunk;
      chunks_.push_back(next_);
    }
    void* p = next_;
    next_ += n;
    return p;
  }

 private:
  static std::size_t const kChunk = 64 * 1024;
  char* next_ = nullptr;
  char* end_ = nullptr;
  std::vector<void*> chunks_;
};

struct FloorEvent {
  zek::pml::pmlReader::Event e;
  std::string name, type, text;
};

std::vector<FloorEvent> floorEvents(std::string const& text) {
  std::vector<FloorEvent> out;
  zek::pml::pmlReader r(text);
  for (;;) {
    zek::pml::pmlReader::Event const e = r.next();
    if (e == zek::pml::pmlReader::End) break;
    out.push_back(
        FloorEvent{e, std::string(r.name()), std::string(r.type()), std::string(r.text())});
  }
  return out;
}

void floorAdd(FloorUnit* owner, FloorUnit* c) {
  std::vector<FloorUnit*>& v = static_cast<FloorList*>(owner->value)->units;
  c->index = v.size();
  c->key = c->name;
  v.push_back(c);
}

void floorDestroy(FloorUnit* top) {
  std::vector<FloorUnit*> stack{top};
  while (!stack.empty()) {
    FloorUnit* u = stack.back();
    stack.pop_back();
    if (u->value != nullptr && u->value->kind == 1) {
      for (FloorUnit* c : static_cast<FloorList*>(u->value)->units) stack.push_back(c);
    }
    if (u->value != nullptr) u->value->~FloorValue();
    u->~FloorUnit();
  }
}

void BM_PmlTreeFloor(benchmark::State& state, int which, bool pretty) {
  std::string const& text = pretty ? docs(which).pmlFormatted : docs(which).pmlCompact;
  std::vector<FloorEvent> const events = floorEvents(text);
  for (auto _ : state) {
    FloorArena arena;
    std::vector<FloorUnit*> open;
    FloorUnit* top = nullptr;
    for (FloorEvent const& ev : events) {
      if (ev.e == zek::pml::pmlReader::EndList) {
        FloorUnit* done = open.back();
        open.pop_back();
        if (!open.empty()) floorAdd(open.back(), done);
        continue;
      }
      FloorUnit* owner = open.empty() ? nullptr : open.back();
      FloorUnit* u = new (arena.take(sizeof(FloorUnit))) FloorUnit(ev.name, ev.type, owner);
      if (top == nullptr) top = u;
      if (ev.e == zek::pml::pmlReader::Leaf) {
        u->value = new (arena.take(sizeof(FloorLeaf))) FloorLeaf(ev.text);
        u->value->owner = u;
      } else if (ev.e == zek::pml::pmlReader::BeginList) {
        FloorList* l = new (arena.take(sizeof(FloorList))) FloorList();
        l->owner = u;
        l->units.reserve(4);
        u->value = l;
        open.push_back(u);
        continue;
      }
      if (owner != nullptr) floorAdd(owner, u);
    }
    benchmark::DoNotOptimize(top);
    floorDestroy(top);
  }
  report(state, text);
}

// ---- streaming: every event, no tree ----

void BM_PmlRead(benchmark::State& state, int which, bool pretty) {
  std::string const& text = pretty ? docs(which).pmlFormatted : docs(which).pmlCompact;
  std::size_t events = 0;
  for (auto _ : state) {
    zek::pml::pmlReader r(text);
    std::size_t n = 0;
    std::size_t bytes = 0;
    for (;;) {
      zek::pml::pmlReader::Event const e = r.next();
      if (e == zek::pml::pmlReader::End) break;
      bytes += r.name().size();
      if (e == zek::pml::pmlReader::Leaf) bytes += r.text().size();
      ++n;
    }
    events = n;
    benchmark::DoNotOptimize(bytes);
  }
  report(state, text);
  state.counters["events"] = static_cast<double>(events);
}

#if defined(ZEK_BENCH_HAVE_RAPIDJSON)
// Counts every event and touches every key and string like the pml side.
struct CountingHandler : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, CountingHandler> {
  std::size_t events = 0;
  std::size_t bytes = 0;
  bool Default() {
    ++events;
    return true;
  }
  bool String(char const*, rapidjson::SizeType n, bool) {
    bytes += n;
    return Default();
  }
  bool Key(char const*, rapidjson::SizeType n, bool) {
    bytes += n;
    return Default();
  }
};

void BM_RapidJsonReader(benchmark::State& state, int which, bool pretty) {
  std::string const& text = pretty ? docs(which).jsonPretty : docs(which).jsonCompact;
  for (auto _ : state) {
    rapidjson::Reader reader;
    CountingHandler h;
    rapidjson::StringStream in(text.c_str());
    reader.Parse(in, h);
    benchmark::DoNotOptimize(h.bytes);
  }
  report(state, text);
}
#endif

// ---- writing the large document ----

void BM_PmlWrite(benchmark::State& state, int mode) {
  Unit const& tree = large().tree;
  std::size_t size = 0;
  for (auto _ : state) {
    String out;
    zek::pml::ntvToPml(tree, out, ShowMode(mode), ShowPattern());
    size = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

#if defined(ZEK_BENCH_HAVE_RAPIDJSON)
void BM_RapidJsonWrite(benchmark::State& state, bool pretty) {
  rapidjson::Document doc;
  doc.Parse(large().jsonCompact.c_str(), large().jsonCompact.size());
  std::size_t size = 0;
  for (auto _ : state) {
    rapidjson::StringBuffer sb;
    if (pretty) {
      rapidjson::PrettyWriter<rapidjson::StringBuffer> w(sb);
      w.SetIndent(' ', 4);
      doc.Accept(w);
    } else {
      rapidjson::Writer<rapidjson::StringBuffer> w(sb);
      doc.Accept(w);
    }
    size = sb.GetSize();
    benchmark::DoNotOptimize(sb.GetString());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
#endif

#if defined(ZEK_BENCH_HAVE_SIMDJSON)
// The pretty JSON text made compact (simdjson writes text from text only).
void BM_SimdjsonMinify(benchmark::State& state) {
  std::string const& text = large().jsonPretty;
  std::unique_ptr<char[]> out(new char[text.size() + simdjson::SIMDJSON_PADDING]);
  std::size_t size = 0;
  for (auto _ : state) {
    auto error = simdjson::minify(text.data(), text.size(), out.get(), size);
    benchmark::DoNotOptimize(error);
    benchmark::DoNotOptimize(out.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
#endif

#if defined(ZEK_BENCH_HAVE_NLOHMANN)
void BM_NlohmannDump(benchmark::State& state, int indent) {
  nlohmann::json const j = nlohmann::json::parse(large().jsonCompact);
  std::size_t size = 0;
  for (auto _ : state) {
    std::string out = j.dump(indent);
    size = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
#endif

// ---- growth with the size: 30 services (about 10 KB) times 1, 10, 100, 1000 ----

Docs& scaled(int factor) {
  static Docs d[4];
  int const i = factor >= 1000 ? 3 : factor >= 100 ? 2 : factor >= 10 ? 1 : 0;
  if (d[i].pmlCompact.empty()) build(d[i], 30 * factor);
  return d[i];
}

void BM_PmlParseScale(benchmark::State& state) {
  std::string const& text = scaled(static_cast<int>(state.range(0))).pmlFormatted;
  for (auto _ : state) {
    Unit u;
    bool ok = zek::pml::ntvFromPml(u, text.c_str());
    benchmark::DoNotOptimize(ok);
  }
  report(state, text);
}

// The formatted text of 30 * factor services, made through a Document (no
// tree: the largest text is about 150 MB) and checked against the tree's
// text at the sizes that have one.
std::string const& scaledText(int factor) {
  static std::string texts[5];
  int const i = factor >= 10000 ? 4 : factor >= 1000 ? 3 : factor >= 100 ? 2 : factor >= 10 ? 1 : 0;
  if (!texts[i].empty()) return texts[i];
  if (factor <= 1000) {
    texts[i] = scaled(factor).pmlFormatted;
    return texts[i];
  }
  // Ten copies of the services of the 1000x document under one list.
  std::string const& base = scaled(1000).pmlCompact;
  std::size_t const open = base.find("services(") + 9;
  std::string const head = base.substr(0, open);
  std::string const body = base.substr(open, base.size() - 2 - open);
  std::string compact = head;
  for (int k = 0; k < factor / 1000; ++k) {
    std::string copy = body;
    // Renamed so that the service names stay distinct.
    for (std::size_t at = copy.find("svc"); at != std::string::npos; at = copy.find("svc", at + 4))
      copy.replace(at, 3, "s" + std::to_string(k) + "v");
    compact += copy;
  }
  compact += "))";
  String formatted;
  zek::pml::Document(compact).write(formatted, ShowMode::FORMATTED);
  texts[i] = formatted;
  return texts[i];
}

void BM_DocumentParseScale(benchmark::State& state) {
  std::string const& text = scaledText(static_cast<int>(state.range(0)));
  std::size_t units = 0;
  for (auto _ : state) {
    zek::pml::Document d(text);
    units = d.size();
    benchmark::DoNotOptimize(units);
  }
  report(state, text);
  state.counters["units"] = static_cast<double>(units);
  state.counters["ns_per_unit"] = benchmark::Counter(
      static_cast<double>(units) * 1e-9,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_PmlWriteScale(benchmark::State& state) {
  Unit const& tree = scaled(static_cast<int>(state.range(0))).tree;
  std::size_t size = 0;
  for (auto _ : state) {
    String out;
    zek::pml::ntvToPml(tree, out, ShowMode::FORMATTED, ShowPattern());
    size = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

}  // namespace

BENCHMARK_CAPTURE(BM_PmlParse, config_10KB_formatted, 0, true);
BENCHMARK_CAPTURE(BM_PmlParse, config_10KB_compact, 0, false);
BENCHMARK_CAPTURE(BM_PmlParse, large_10MB_formatted, 1, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PmlParse, large_10MB_compact, 1, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DocumentParse, config_10KB_formatted, 0, true);
BENCHMARK_CAPTURE(BM_DocumentParse, config_10KB_compact, 0, false);
BENCHMARK_CAPTURE(BM_DocumentParse, large_10MB_formatted, 1, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DocumentParse, large_10MB_compact, 1, false)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PmlMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PmlParseWalk, config_10KB_formatted_lazy, 0, true, false);
BENCHMARK_CAPTURE(BM_PmlParseWalk, config_10KB_formatted_eager, 0, true, true);
BENCHMARK_CAPTURE(BM_PmlParseWalk, config_10KB_compact_lazy, 0, false, false);
BENCHMARK_CAPTURE(BM_PmlParseWalk, config_10KB_compact_eager, 0, false, true);
BENCHMARK_CAPTURE(BM_PmlParseWalk, large_10MB_formatted_lazy, 1, true, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PmlParseWalk, large_10MB_formatted_eager, 1, true, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PmlParseWalk, large_10MB_compact_lazy, 1, false, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PmlParseWalk, large_10MB_compact_eager, 1, false, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PmlTreeFloor, config_10KB_formatted, 0, true);
BENCHMARK_CAPTURE(BM_PmlTreeFloor, config_10KB_compact, 0, false);
BENCHMARK_CAPTURE(BM_PmlTreeFloor, large_10MB_formatted, 1, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PmlTreeFloor, large_10MB_compact, 1, false)->Unit(benchmark::kMillisecond);
#if defined(ZEK_BENCH_HAVE_NLOHMANN)
BENCHMARK_CAPTURE(BM_NlohmannParse, config_10KB_pretty, 0, true);
BENCHMARK_CAPTURE(BM_NlohmannParse, config_10KB_compact, 0, false);
BENCHMARK_CAPTURE(BM_NlohmannParse, large_10MB_pretty, 1, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NlohmannParse, large_10MB_compact, 1, false)->Unit(benchmark::kMillisecond);
#endif
#if defined(ZEK_BENCH_HAVE_RAPIDJSON)
BENCHMARK_CAPTURE(BM_RapidJsonParse, config_10KB_pretty, 0, true);
BENCHMARK_CAPTURE(BM_RapidJsonParse, config_10KB_compact, 0, false);
BENCHMARK_CAPTURE(BM_RapidJsonParse, large_10MB_pretty, 1, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RapidJsonParse, large_10MB_compact, 1, false)->Unit(benchmark::kMillisecond);
#endif

#if defined(ZEK_BENCH_HAVE_SIMDJSON)
BENCHMARK_CAPTURE(BM_SimdjsonParse, config_10KB_pretty, 0, true);
BENCHMARK_CAPTURE(BM_SimdjsonParse, config_10KB_compact, 0, false);
BENCHMARK_CAPTURE(BM_SimdjsonParse, large_10MB_pretty, 1, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SimdjsonParse, large_10MB_compact, 1, false)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK_CAPTURE(BM_PmlRead, config_10KB_formatted, 0, true);
BENCHMARK_CAPTURE(BM_PmlRead, config_10KB_compact, 0, false);
BENCHMARK_CAPTURE(BM_PmlRead, large_10MB_formatted, 1, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PmlRead, large_10MB_compact, 1, false)->Unit(benchmark::kMillisecond);
#if defined(ZEK_BENCH_HAVE_RAPIDJSON)
BENCHMARK_CAPTURE(BM_RapidJsonReader, config_10KB_pretty, 0, true);
BENCHMARK_CAPTURE(BM_RapidJsonReader, config_10KB_compact, 0, false);
BENCHMARK_CAPTURE(BM_RapidJsonReader, large_10MB_pretty, 1, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RapidJsonReader, large_10MB_compact, 1, false)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK_CAPTURE(BM_PmlWrite, large_COMPACT, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PmlWrite, large_SIMPLE, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PmlWrite, large_MIXED, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PmlWrite, large_FORMATTED, 4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DocumentWrite, large_COMPACT, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DocumentWrite, large_FORMATTED, 4)->Unit(benchmark::kMillisecond);
#if defined(ZEK_BENCH_HAVE_NLOHMANN)
BENCHMARK_CAPTURE(BM_NlohmannDump, large_compact, -1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NlohmannDump, large_indent4, 4)->Unit(benchmark::kMillisecond);
#endif

#if defined(ZEK_BENCH_HAVE_RAPIDJSON)
BENCHMARK_CAPTURE(BM_RapidJsonWrite, large_Writer, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RapidJsonWrite, large_PrettyWriter, true)->Unit(benchmark::kMillisecond);
#endif
#if defined(ZEK_BENCH_HAVE_SIMDJSON)
BENCHMARK(BM_SimdjsonMinify)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(BM_PmlParseScale)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DocumentParseScale)
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PmlWriteScale)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// ---- the strict check (zek::pml::check) beside the streaming readers ----
//
// What checking a document strictly before reading it costs: the same
// documents as the streaming rows above, the text checked as a whole (token
// rules, grammar, duplicate names per list).  Compare with BM_PmlRead and
// BM_RapidJsonReader.

void BM_PmlCheck(benchmark::State& state, int which, bool pretty) {
  std::string const& text = pretty ? docs(which).pmlFormatted : docs(which).pmlCompact;
  for (auto _ : state) {
    zek::pml::CheckResult const r = zek::pml::check(text);
    if (!r || r.units != 1) state.SkipWithError("the document does not pass the check");
    benchmark::DoNotOptimize(r.units);
  }
  report(state, text);
}

BENCHMARK_CAPTURE(BM_PmlCheck, config_10KB_formatted, 0, true);
BENCHMARK_CAPTURE(BM_PmlCheck, config_10KB_compact, 0, false);
BENCHMARK_CAPTURE(BM_PmlCheck, large_10MB_formatted, 1, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PmlCheck, large_10MB_compact, 1, false)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
