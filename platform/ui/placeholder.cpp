// Empty until the folder has sources of its own; remove when it does.
