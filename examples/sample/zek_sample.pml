(* The configuration of zek_sample.  The program reads it through the
   environment variable RDN_CLI_CFG_FILE; when that is not set it uses this
   copy next to the executable.  Copy it, change it and point the variable
   (or --config) at the copy.

   log     read by every logger of the process, the library's "ZEK" and the
           sample's "SAMPLE" alike; file names are relative to the current
           directory, whose sub-directories the sample makes.
   sample  the sample's own settings. *)
zek_sample(
  enable(1)
  log(
    debugOn(1)
    traceLogOn(0)
    appLogOn(1)
    (* Named debug categories: 1 on, 0 off. *)
    appLogs:map(
      SAMPLE.TICK(1)
      SAMPLE.WORKER(1)
      SAMPLE.RECORD(0)
      TIMER.DEBUG(0)
    )
    useLogfile(1)
    filename(logs/zek_sample.log)
    useDebugLogfile(1)
    filenameDebug(logs/zek_sample.debug.log)
    maxNumofMsg(100)
    maxCacheSize(32768)
    consoleOn(0)
    (* Crash reports ("<program>.exp.xml") on a fault. *)
    mlcOn(1)
  )
  sample(
    runSeconds(3)
    tickInterval(100)
    recordsPerTick(4)
    reportInterval(1000)
    decoders(3)
    batchWorkers(2)
    batchRecords(500)
    historyLength(4)
    source(sensor.1)
    settingsFile(logs/zek_sample.settings.pml)
  )
)
