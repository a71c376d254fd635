;------------------------------------------------------------------------
; Cisco radio packet driver settings of the Veltrix RF terminal
; netsetup writes cscpkt.ini from this template; change the template,
; not the written file.  A key whose line starts with ";" is switched off.
;------------------------------------------------------------------------
[Radio]
 Infrastructure=%Infrastructure%
 SSID=%SSID%
 NodeName=%NodeName%

; Power saving
 PowerSaveMode=%PowerSaveMode%
 MaxPowerSaveMode=%MaxPowerSaveMode%
 SleepForDTIM=%SleepForDTIM%
 ListenTime=%ListenTime%
 ListenDecay=%ListenDecay%
 FastListenTime=%FastListenTime%
 FastListenDelay=%FastListenDelay%

; Frames
 FragThreshold=%FragThreshold%
 RTSThreshold=%RTSThreshold%

; Data rates (units of 500 kbit/s): 1, 2, 5.5 and 11 Mbps
 DataRate1=%DataRate1%
 DataRate2=%DataRate2%
 DataRate3=%DataRate3%
 DataRate4=%DataRate4%

; Security and regulatory domain (drivers from revision 2.05 on)
 AuthType=%AuthType%
 LEAP=%LEAP%
 WorldMode=%WorldMode%
