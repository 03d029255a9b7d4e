// The pseudo-terminal harness is being written.
