// Context switch for x86-64 System V: the callee-saved registers, the stack
// pointer, the resume address, MXCSR and the x87 control word are kept in a
// FIB_Context (platform/fiber.h): sp 0, pc 8, rbx rbp r12-r15 16..63,
// mxcsr 64, x87 control word 68.
#if defined(__x86_64__)

        .text

// Saves the caller's context into the FIB_Context at %rdi, resuming at the
// return address; scratch is a free register (fib_start still needs %rdx).
        .macro  save_context scratch
        movq    (%rsp), %rax
        leaq    8(%rsp), \scratch
        movq    \scratch, 0(%rdi)
        movq    %rax, 8(%rdi)
        movq    %rbx, 16(%rdi)
        movq    %rbp, 24(%rdi)
        movq    %r12, 32(%rdi)
        movq    %r13, 40(%rdi)
        movq    %r14, 48(%rdi)
        movq    %r15, 56(%rdi)
        stmxcsr 64(%rdi)
        fnstcw  68(%rdi)
        .endm

// void fib_switch(FIB_Context* from, const FIB_Context* to)
        .globl  fib_switch
        .hidden fib_switch
        .type   fib_switch, @function
        .p2align 4
fib_switch:
        .cfi_startproc
        save_context %rdx

        movq    16(%rsi), %rbx
        movq    24(%rsi), %rbp
        movq    32(%rsi), %r12
        movq    40(%rsi), %r13
        movq    48(%rsi), %r14
        movq    56(%rsi), %r15
        ldmxcsr 64(%rsi)
        fldcw   68(%rsi)
        movq    0(%rsi), %rsp
        jmpq    *8(%rsi)
        .cfi_endproc
        .size   fib_switch, .-fib_switch

// void fib_start(FIB_Context* from, void* sp, void (*entry)(void*), void* arg)
// Saves like fib_switch, then calls entry(arg) on the new stack; sp must be
// 16-byte aligned. entry never returns.
        .globl  fib_start
        .hidden fib_start
        .type   fib_start, @function
        .p2align 4
fib_start:
        .cfi_startproc
        save_context %r8

        movq    %rsi, %rsp
        movq    %rdx, %rbx
        movq    %rcx, %r12
        jmp     fib_trampoline
        .cfi_endproc
        .size   fib_start, .-fib_start

// The outermost frame of every fiber: unwinders stop here.
        .type   fib_trampoline, @function
        .p2align 4
fib_trampoline:
        .cfi_startproc
        .cfi_undefined rip
        xorl    %ebp, %ebp
        movq    %r12, %rdi
        callq   *%rbx
        ud2
        .cfi_endproc
        .size   fib_trampoline, .-fib_trampoline

#endif

        .section .note.GNU-stack,"",@progbits
