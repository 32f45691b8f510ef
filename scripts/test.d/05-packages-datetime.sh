# What the date and time tests need besides the build: a bus daemon for the
# private bus they start, and the stand-in time service that runs on it.
ensure_packages dbus-daemon python3-dbusmock
