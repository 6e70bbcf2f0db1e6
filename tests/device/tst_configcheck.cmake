# The simulated device's write guard is the reference for the check.
target_link_libraries(tst_configcheck PRIVATE qzm_sim)
