Counter = {value = 1.5}
