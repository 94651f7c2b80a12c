placeholder archive of the home-button menu (the library stand-in takes it as opaque bytes)
