hello(
  enable(1)
  log(filename(hello.log))
  app(
    greeting('hello, zek')
    ticks(5)
    verbose(true)
  )
)
