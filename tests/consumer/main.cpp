// Uses the installed package the way an application does: the core of the
// sample application (examples/sample) in a dozen lines - a unit of work, a
// timer, a worker thread under a thread manager, an nbr record sent to it
// (decoded by a kept Decoder), settings read by path from a checked pml
// document and written as pml, a formatted record, the shut-down order and
// the leak report.
// Exit status 0 only when every piece did its part.
#include <atomic>
#include <iostream>

#include "zek/timer/timer_T.h"
#include "zek/timer/timer_manager.h"
#include "zek/zek.h"

namespace {

std::atomic<int> ticks{0};
zek::String received;  // written by the worker before it sets decoded
std::atomic<bool> decoded{false};

// Decodes the record it was given, then ends by itself.
struct Worker : zek::SimpleThread {
  explicit Worker(std::string bytes) : zek::SimpleThread(nullptr, "app.worker"), bytes_(bytes) {}
  bool onLoop() override {
    auto const* rec =
        dynamic_cast<zek::nbr::ComplexValue const*>(decoder_.decode(zek::istr(bytes_)));
    if (auto const* v = rec ? dynamic_cast<zek::nbr::SimpleValue const*>(rec->get(1)) : nullptr)
      v->read(received);
    decoded = true;
    return false;
  }
  std::string bytes_;
  zek::nbr::Decoder decoder_;  // kept: a next record would reuse its memory
};

struct App : zek::UowMain {
  App(int argc, char** argv) : zek::UowMain(argc, argv) {}
  void onTick(void*) { ++ticks; }
  void on_loop() override {  // polls every 10 ms, gives up after 5 s
    zek::sleep(10);
    if ((ticks >= 3 && decoded) || ++loops > 500) stop(0);
  }
  int loops = 0;
};

}  // namespace

int main(int argc, char** argv) {
  zek::logger& log = zek::logger_factory::instance("APP");  // reads RDN_CLI_CFG_FILE
  // A library exception is caught by its type here: its type information is
  // exported with the class.
  bool caught = false;
  try {
    static_cast<void>(zek::hton(0x100000000UL));
  } catch (zek::OutOfRangeException const&) {
    caught = true;
  }
  // fmt's replacement fields, the literal format checked by the compiler.
  std::string const text = ZEK_FORMAT("{:<6}|{:>5.1f}|{:#x}", "ticks", 2.5, 255);
  ZEK_LOGF_INFO(log, "consumer: {}", text);
  // Settings by path: checked strictly, then read from a compact document and
  // from a tree, each with a default.
  char const* const cfgText = "app(workers(4) dir('/var/lib/app') verbose(true))";
  bool const wellFormed = static_cast<bool>(zek::pml::check(cfgText));
  zek::pml::Document const doc(cfgText);
  zek::pml::ntv::Unit cfg;
  zek::pml::ntvFromPml(cfg, zek::istr(cfgText));
  int units = 0;
  for (zek::pml::ntv::Unit const& u : cfg) units += u.name().empty() ? 0 : 1;
  bool const settingsOk =
      wellFormed && doc.value<int>("/workers", 1) == 4 && doc.value<int>("/threads", 2) == 2 &&
      cfg.value<zek::String>("dir", "") == "/var/lib/app" && cfg.contains("verbose") &&
      !cfg.contains("missing") && units == 3 && !zek::pml::check("app(workers(4)");
  App app(argc, argv);
  std::size_t leaked = 1;
  {
    zek::MemLeakChecker::Helper leakCheck;
    zek::AsyncThreadManager workers(zek::istr("workers"));
    zek::Timer_T<App> tick(1, 20, &App::onTick);
    tick.start(&app, nullptr);
    zek::nbr::OutputStream os;
    os.beginComplex().tag(1) << zek::String("hello");
    os.endComplex();
    zek::Handle<zek::SimpleThread> w(
        ZEK_NEW(Worker)(std::string(os.str().data(), os.str().size())));
    w->start();
    workers.put(w);
    w = nullptr;
    int const rc = app.start();
    zek::System::close();  // the shut-down order of the library
    tick.stop();
    zek::TimerManager::existing()->stop();
    log.close();
    workers.close();
    {
      int n = ticks;
      zek::pml::stream settings;
      zek::pml::codec(settings, zek::pml::Field__<int>("ticks", "", n));
      std::cout << "consumer: " << settings.str() << " received \"" << received << "\", exit code "
                << rc << "\n";
    }
    leaked = zek::MemLeakChecker::instance()->size();
  }
  bool const ok = caught && ticks >= 3 && decoded && received == "hello" && leaked == 0 &&
                  text == "ticks |  2.5|0xff" && settingsOk;
  std::cout << (ok ? "consumer ok" : "consumer FAILED") << "\n";
  return ok ? 0 : 1;
}
