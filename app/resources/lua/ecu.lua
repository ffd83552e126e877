---@meta

-- The ECU firmware's Lua programming interface, for the language server.
-- Declarations only: this file never reaches the ECU.

--- Reads a sensor by name; nil when the sensor is missing or invalid.
---@param name string
---@return number?
function getSensor(name) end

--- Reads a sensor by its index; nil when the sensor is missing or invalid.
---@param index integer
---@return number?
function getSensorByIndex(index) end

--- Reads the raw, unconverted value of a sensor.
---@param index integer
---@return number
function getSensorRaw(index) end

--- Tells whether a sensor is configured.
---@param index integer
---@return boolean
function hasSensor(index) end

--- Reads an auxiliary analog input in volts.
---@param index integer
---@return number?
function getAuxAnalog(index) end

--- Reads an auxiliary digital input.
---@param index integer
---@return boolean?
function getAuxDigital(index) end

--- Reads a digital input such as clutch or brake switches.
---@param index integer
---@return boolean
function getDigital(index) end

--- Asks the engine to crank.
function startCrankingEngine() end

--- Requests an engine stop.
function stopEngine() end

--- Tells whether an engine stop was requested.
---@return boolean
function isEngineStopRequested() end

--- Returns the engine state: stopped, cranking or running.
---@return integer
function getEngineState() end

--- Tells whether the firmware reports an error.
---@return boolean
function isFirmwareError() end

--- Feeds the trigger input with a simulated engine speed.
---@param rpm integer
function selfStimulateRPM(rpm) end

--- Adds fuel mass per cylinder in grams.
---@param amount number
function setFuelAdd(amount) end

--- Multiplies the fuel mass.
---@param factor number
function setFuelMult(factor) end

--- Cuts or restores fuel injection.
---@param disabled boolean
function setFuelDisabled(disabled) end

--- Cuts or restores ignition.
---@param disabled boolean
function setIgnDisabled(disabled) end

--- Blocks or allows deceleration fuel cut-off.
---@param disabled boolean
function setDfcoDisabled(disabled) end

--- Adds ignition advance in degrees.
---@param degrees number
function setTimingAdd(degrees) end

--- Multiplies the ignition advance.
---@param factor number
function setTimingMult(factor) end

--- Skips a share of sparks for soft torque reduction.
---@param ratio number
function setSparkSkipRatio(ratio) end

--- Skips a share of sparks for hard torque reduction.
---@param ratio number
function setSparkHardSkipRatio(ratio) end

--- Activates the launch control trigger.
---@param active boolean
function setLaunchTrigger(active) end

--- Activates the rolling launch trigger.
---@param active boolean
function setRollingIdleTrigger(active) end

--- Adds to the boost target.
---@param amount number
function setBoostTargetAdd(amount) end

--- Multiplies the boost target.
---@param factor number
function setBoostTargetMult(factor) end

--- Adds to the boost control duty cycle.
---@param amount number
function setBoostDutyAdd(amount) end

--- Adds to the idle valve position.
---@param percent number
function setIdleAdd(percent) end

--- Overrides the idle speed target.
---@param rpm number
function setIdleRpm(rpm) end

--- Returns the idle valve position in percent.
---@return number
function getIdlePosition() end

--- Returns the electronic throttle target in percent.
---@return number
function getEtbTarget() end

--- Adds to the electronic throttle position.
---@param percent number
function setEtbAdd(percent) end

--- Adds to the electronic wastegate position.
---@param percent number
function setEwgAdd(percent) end

--- Disables or enables the electronic throttle.
---@param disabled boolean
function setEtbDisabled(disabled) end

--- Restarts electronic throttle control.
function restartEtb() end

--- Sends a CAN frame.
---@param bus integer
---@param id integer
---@param ext integer
---@param data integer[]
function txCan(bus, id, ext, data) end

--- Subscribes to a CAN identifier.
---@param bus integer
---@param id integer
---@param callback? function
function canRxAdd(bus, id, callback) end

--- Subscribes to CAN identifiers that match under a mask.
---@param bus integer
---@param id integer
---@param mask integer
---@param callback? function
function canRxAddMask(bus, id, mask, callback) end

--- Allows or blocks CAN transmission from Lua.
---@param enabled boolean
function enableCanTx(enabled) end

--- Turns on the CAN receive workaround.
function enableCanRxWorkaround() end

--- Returns the number of dropped CAN receive frames.
---@return integer
function getCanRxDropped() end

--- Returns the bit rate of a CAN bus.
---@param bus integer
---@return integer
function getCanBaudRate(bus) end

--- Stops the extended CAN broadcast.
function disableExtendedCanBroadcast() end

--- Starts a Lua PWM output.
---@param index integer
---@param frequency number
---@param duty number
function startPwm(index, frequency, duty) end

--- Sets the duty cycle of a Lua PWM output.
---@param index integer
---@param duty number
function setPwmDuty(index, duty) end

--- Sets the frequency of a Lua PWM output.
---@param index integer
---@param frequency number
function setPwmFreq(index, frequency) end

--- Reads a pin by its name.
---@param pin string
---@return integer?
function readPin(pin) end

--- Sets the clutch-up switch state.
---@param pressed boolean
function setClutchUpState(pressed) end

--- Sets the clutch-down switch state.
---@param pressed boolean
function setClutchDownState(pressed) end

--- Sets the brake pedal state.
---@param pressed boolean
function setBrakePedalState(pressed) end

--- Sets the air conditioning request.
---@param requested boolean
function setAcRequestState(requested) end

--- Sets the torque reduction request.
---@param active boolean
function setTorqueReductionState(active) end

--- Looks a value up in a script table.
---@param index integer
---@param x number
---@param y number
---@return number
function table3d(index, x, y) end

--- Looks a value up in a script curve.
---@param index integer
---@param x number
---@return number
function curve(index, x) end

--- Finds a script table by name.
---@param name string
---@return integer?
function findTableIndex(name) end

--- Finds a script curve by name.
---@param name string
---@return integer?
function findCurveIndex(name) end

--- Reads a script setting by name, or the default.
---@param name string
---@param default number
---@return number
function findSetting(name, default) end

--- Seconds since the last tuning-software activity.
---@return number
function secondsSinceTsActivity() end

--- Milliseconds since the last trigger event.
---@return number
function getTimeSinceTriggerEventMs() end

--- Milliseconds since the air conditioning was toggled.
---@return number
function getTimeSinceAcToggleMs() end

--- Returns how often a tuning-software button was pressed.
---@param index integer
---@return integer
function getTsButtonCount(index) end

--- Returns a counter that changes with every configuration change.
---@return integer
function getGlobalConfigurationVersion() end

--- Reads a calibration setting by name.
---@param name string
---@return number?
function getCalibration(name) end

--- Writes a calibration setting by name.
---@param name string
---@param value number
---@param needEvent boolean
function setCalibration(name, value, needEvent) end

--- Reads an output channel by name.
---@param name string
---@return number?
function getOutput(name) end

--- Burns the configuration to flash.
function burnconfig() end

--- Sets a DAC output voltage.
---@param index integer
---@param volts number
function setDacVoltage(index, volts) end

--- Switches the board's main power on.
function hellenEnablePower() end

--- Switches the board's main power off.
function hellenDisablePower() end

--- Puts the controller into standby.
function mcu_standby() end

--- Sets a Lua gauge value.
---@param index integer
---@param value number
function setLuaGauge(index, value) end

--- Sets a debug channel value.
---@param index integer
---@param value number
function setDebug(index, value) end

--- Interpolates linearly between two points.
---@param x1 number
---@param y1 number
---@param x2 number
---@param y2 number
---@param x number
---@return number
function interpolate(x1, y1, x2, y2, x) end

--- Returns a random number between 0 and 1.
---@return number
function random() end

--- Computes the SAE J1850 CRC-8 of bytes.
---@param data integer[]
---@param length integer
---@return integer
function crc8_j1850(data, length) end

--- Returns one character code of the vehicle identification number.
---@param index integer
---@return integer
function vin(index) end

--- Returns the air mass per cylinder in grams.
---@return number
function getAirmass() end

--- Overrides the air mass per cylinder.
---@param grams number
---@param load number
function setAirmass(grams, load) end

--- Tells whether the first fan runs.
---@return boolean
function getFan() end

--- Tells whether the second fan runs.
---@return boolean
function getFan2() end

--- Tells whether the air conditioning relay is on.
---@return boolean
function getAcRelay() end

--- Tells whether the first water pump runs.
---@return boolean
function getWaterPump() end

--- Tells whether the second water pump runs.
---@return boolean
function getWaterPump2() end

--- Blocks or allows the air conditioning.
---@param disabled boolean
function setAcDisabled(disabled) end

--- Returns the fuel consumed in whole grams.
---@return integer
function getConsumedGrams() end

--- Returns the fraction of a gram consumed beyond the whole grams.
---@return number
function getConsumedGramsRemainder() end

--- Returns the fuel flow in grams per second.
---@return number
function getConsumptionGramPerSecond() end

--- Resets the fuel consumption counters.
function resetOdometer() end

--- Reads a SENT sensor value.
---@param index integer
---@return number?
function getSentValue(index) end

--- Reads both SENT sensor values.
---@param index integer
---@return integer?, integer?
function getSentValues(index) end

--- Returns the estimated engine torque.
---@return number
function getTorque() end

--- Returns the duty cycle of a general-purpose PWM output.
---@param index integer
---@return number
function getGpPwm(index) end

--- A stopwatch.
---@class Timer
Timer = {}

--- Creates a timer that starts now.
---@return Timer
function Timer.new() end

--- Restarts the timer.
function Timer:reset() end

--- Seconds since the last reset.
---@return number
function Timer:getElapsedSeconds() end

--- A sensor value provided by the script.
---@class Sensor
Sensor = {}

--- Creates a script sensor.
---@param name string
---@return Sensor
function Sensor.new(name) end

--- Sets the sensor's value.
---@param value number
function Sensor:set(value) end

--- Marks the sensor as redundant.
---@param redundant boolean
function Sensor:setRedundant(redundant) end

--- Sets how long a value stays valid.
---@param ms integer
function Sensor:setTimeout(ms) end

--- Marks the value as invalid.
function Sensor:invalidate() end

--- A second-order filter.
---@class Biquad
Biquad = {}

--- Creates a filter.
---@return Biquad
function Biquad.new() end

--- Filters one sample.
---@param input number
---@return number
function Biquad:filter(input) end

--- Configures a low-pass filter.
---@param samplingFrequency number
---@param cutoffFrequency number
function Biquad:configureLowpass(samplingFrequency, cutoffFrequency) end

--- A PID controller.
---@class Pid
Pid = {}

--- Creates a PID controller.
---@param kp number
---@param ki number
---@param kd number
---@param min number
---@param max number
---@return Pid
function Pid.new(kp, ki, kd, min, max) end

--- Computes the output.
---@param target number
---@param input number
---@return number
function Pid:get(target, input) end

--- Sets the output offset.
---@param offset number
function Pid:setOffset(offset) end

--- Clears the integrator.
function Pid:reset() end

--- A PID controller with anti-windup and derivative filter.
---@class IndustrialPid
IndustrialPid = {}

--- Creates a controller.
---@param kp number
---@param ki number
---@param kd number
---@param min number
---@param max number
---@return IndustrialPid
function IndustrialPid.new(kp, ki, kd, min, max) end

--- Computes the output.
---@param target number
---@param input number
---@return number
function IndustrialPid:get(target, input) end

--- Sets the output offset.
---@param offset number
function IndustrialPid:setOffset(offset) end

--- Sets the derivative filter loss.
---@param loss number
function IndustrialPid:setDerivativeFilterLoss(loss) end

--- Sets the anti-windup frequency.
---@param frequency number
function IndustrialPid:setAntiwindupFreq(frequency) end

--- Clears the integrator.
function IndustrialPid:reset() end

--- A debounced boolean signal.
---@class SignalDebounce
SignalDebounce = {}

--- Creates a debouncer.
---@param seconds number
---@return SignalDebounce
function SignalDebounce.new(seconds) end

--- Feeds a new value.
---@param value boolean
function SignalDebounce:set(value) end

--- Returns the debounced value.
---@return boolean
function SignalDebounce:get() end
